#include "tavo_app/panel/panel.hpp"

#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/surface/surface.hpp"

namespace tavo_app::surface {

std::shared_ptr<Surface> Surface::from_app(const shell::AppHandle& app) { return app.surface(); }

std::shared_ptr<Surface> Surface::from_app(const shell::ShellControl& app) { return app.surface(); }

namespace panel {

void dispatch(const shell::ShellControl& app, const PanelEvent& event) {
  if (auto surface = Surface::from_app(app)) surface->dispatch_panel_event(event);
}

void set_period(const shell::ShellControl& app, const snapshot::PanelPeriod& choice) {
  if (auto surface = Surface::from_app(app)) surface->set_panel_period(choice);
}

bool is_in_use(const shell::AppHandle& app) {
  auto surface = Surface::from_app(app);
  return surface && surface->panel_in_use();
}

}  // namespace panel
}  // namespace tavo_app::surface
