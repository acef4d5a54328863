#include "startup/shortcut_facility.hpp"

#include "tavo_shell/plugins/global_shortcut.hpp"

namespace tavo_app::startup {

bool ShellShortcutFacility::can_grab_keys() const { return plugin_->available(); }

tavo_core::Result<void, std::string> ShellShortcutFacility::parse(const std::string& accelerator) const {
  return plugin_->parse(accelerator);
}

tavo_core::Result<void, std::string> ShellShortcutFacility::register_shortcut(const std::string& accelerator,
                                                                              std::function<void(bool)> handler) {
  return plugin_->register_shortcut(
      accelerator, [handler = std::move(handler)](tavo_shell::App&, const std::string&,
                                                  tavo_shell::global_shortcut::KeyState state) {
        handler(state == tavo_shell::global_shortcut::KeyState::pressed);
      });
}

tavo_core::Result<void, std::string> ShellShortcutFacility::unregister(const std::string& accelerator) {
  return plugin_->unregister(accelerator);
}

tavo_core::Result<void, std::string> ShellShortcutFacility::post(std::function<void()> work) {
  auto main = host_->main_thread();
  if (!main) return tavo_core::err(std::string("the shell is not running"));
  return main->post([work = std::move(work)](tavo_shell::App&) { work(); });
}

bool ShellShortcutFacility::on_main_thread() const {
  auto main = host_->main_thread();
  return main && main->on_main_thread();
}

}  // namespace tavo_app::startup
