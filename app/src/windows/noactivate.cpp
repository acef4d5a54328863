#include "tavo_app/windows/noactivate.hpp"

namespace tavo_app::surface::noactivate {

void install(tavo_shell::WindowConfig& config) {
  config.accept_focus = false;
  config.skip_taskbar = true;
  config.skip_pager = true;
  config.always_on_top = true;
  // A utility window is still activated by openbox on a click; a notification is not.
  config.type = tavo_shell::WindowType::notification;
}

void show_inactive(tavo_shell::App& app, std::string_view label) { (void)app.show_inactive(label); }

void hide(tavo_shell::App& app, std::string_view label) { (void)app.hide(label); }

}  // namespace tavo_app::surface::noactivate
