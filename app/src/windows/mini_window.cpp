#include "windows/mini_window.hpp"

namespace tavo_app::windows {

tavo_core::Result<void, std::string> MiniWindow::create(tavo_shell::App& app) const {
  tavo_shell::WindowConfig config;
  config.label = std::string(kLabel);
  config.title = "Tavo mini timer";
  config.width = 320;
  config.height = 240;
  config.url = page_;
  return app.create_window(config);
}

// The mini timer's placement and its close handling come with its surface.
void MiniWindow::on_event(tavo_shell::App&, tavo_shell::WindowEvent&) {}

}  // namespace tavo_app::windows
