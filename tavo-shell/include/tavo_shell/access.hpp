#pragma once
// The check that every call from a page passes before anything runs. The shell supplies the
// facts about the caller; the application decides with its access table.

#include <string>
#include <string_view>

namespace tavo_shell {

struct CallSource {
  std::string window_label;
  std::string webview_label;  // each window has one web view, labelled like the window
  std::string page_url;       // the address of the calling page
  bool local_origin = false;  // the page is served from the shell's own asset origin
};

class AccessControl {
 public:
  virtual ~AccessControl() = default;
  // Whether the call with this key (an application command's name, or
  // "plugin:<group>|<operation>" for a shell operation) may run.
  virtual bool admits(std::string_view key, const CallSource& source) const = 0;
};

// The text a refused call rejects with: "Command <key> not allowed by ACL".
std::string refusal_text(std::string_view key);

}  // namespace tavo_shell
