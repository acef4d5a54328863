#pragma once
// System-wide key combinations through keybinder on X11: a registered combination calls its
// handler on the main thread whenever it is pressed, whichever application has the focus.
// Sessions without X11 (Wayland, no display) cannot grab keys: there every registration
// fails with a text, and nothing is grabbed. Accelerators are written as modifier names and
// one key joined by "+" ("Ctrl+Alt+T", "Super+Space", "Ctrl+F5").

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"
#include "tavo_shell/plugin.hpp"

namespace tavo_shell::global_shortcut {

// keybinder reports presses only, so handlers never see `released`.
enum class KeyState { pressed, released };

using Handler = std::function<void(App&, const std::string& accelerator, KeyState state)>;

// The keybinder form of the accelerator ("<Control><Alt>t"); fails naming the part that is
// no modifier or key known to the toolkit, or when there is no key or no modifier.
tavo_core::Result<std::string, std::string> keybinder_form(std::string_view accelerator);

class GlobalShortcutPlugin : public Plugin {
 public:
  std::string_view name() const override { return "global-shortcut"; }
  void on_setup(App& app) override;
  void on_run_event(App& app, RunEvent& event) override;  // lets go of every grab at the exit

  // Whether this session can grab keys (X11 with a display).
  bool available() const;
  // Checks the accelerator as registration would, without grabbing anything.
  tavo_core::Result<void, std::string> parse(std::string_view accelerator) const;
  // Grabs the combination; fails when the session cannot grab keys, the accelerator does not
  // parse, the text is registered already, or another application holds the combination.
  // Main thread.
  tavo_core::Result<void, std::string> register_shortcut(const std::string& accelerator, Handler handler);
  // Lets go of the combination; fails when the text is not registered. Main thread.
  tavo_core::Result<void, std::string> unregister(const std::string& accelerator);
  std::vector<std::string> registered() const;

 private:
  struct Binding;
  static void on_key(const char* keystring, void* data);

  App* app_ = nullptr;
  bool available_ = false;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Binding>> bindings_;  // by keybinder form
};

}  // namespace tavo_shell::global_shortcut
