#pragma once
// The check that every call from a page passes before anything runs. The shell supplies the
// facts about the caller; the application decides with its access table. The shell consults
// it on the main thread only.

#include <string>
#include <string_view>

namespace tavo_shell {

struct CallSource {
  std::string window_label;
  std::string webview_label;  // each window has one web view, labelled like the window
  std::string page_url;       // the address of the page the view last committed
  bool local_origin = false;  // that page is served from the shell's own asset origin
};

class AccessControl {
 public:
  virtual ~AccessControl() = default;
  // Whether the call with this key (an application command's name, or
  // "plugin:<group>|<operation>" for a shell operation) may run.
  virtual bool admits(std::string_view key, const CallSource& source) const = 0;
  // Whether an admitted shell operation may act on the window labelled target (a window
  // operation or an event sent to one window). A page acts only on its own window unless the
  // table names the target.
  virtual bool admits_target(std::string_view key, const CallSource& source, std::string_view target_label) const {
    (void)key;
    return target_label == source.window_label;
  }
  // Whether a page may emit the event: names that only native code sends are refused.
  virtual bool admits_page_event(std::string_view event, const CallSource& source) const {
    (void)event;
    (void)source;
    return true;
  }
};

// The text a refused call rejects with: "Command <key> not allowed by ACL".
std::string refusal_text(std::string_view key);

}  // namespace tavo_shell
