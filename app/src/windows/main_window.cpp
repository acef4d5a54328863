#include "windows/main_window.hpp"

namespace tavo_app::windows {

tavo_core::Result<void, std::string> MainWindow::create(tavo_shell::App& app) const {
  tavo_shell::WindowConfig config;
  config.label = std::string(kLabel);
  config.title = "Tavo";
  config.width = 940;
  config.height = 600;
  config.url = page_;
  return app.create_window(config);
}

// The main window's own close handling comes with its pages; the geometry plugin hears its
// size and place on its own.
void MainWindow::on_event(tavo_shell::App&, tavo_shell::WindowEvent&) {}

}  // namespace tavo_app::windows
