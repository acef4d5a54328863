#include "tavo_app/main/open_main.hpp"

#include "tavo_app/shell/on_main.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_app/surface/surface.hpp"
#include "main/main_window.hpp"

namespace tavo_app::surface {

namespace main {

tavo_core::Result<void, std::string> open_at_route(shell::ShellControl& shell, const std::shared_ptr<state::AppState>& state,
                                                   const MainRoute& route, std::optional<std::string> source_window) {
  // Kept by the main thread's work, so that it outlives a wait that gives up.
  auto display = std::make_shared<std::optional<orchestrator::windows::DisplayIdentity>>();
  if (source_window) {
    (void)shell::run_on_main(shell, [display, source_window](tavo_shell::App& app) -> shell::Settled {
      *display = windows::source_display(app, source_window);
      return {};
    });
  }
  if (auto panel = shell.surface()) {
    PanelEvent hide;
    hide.kind = PanelEvent::Kind::Hide;
    hide.hide_reason = hide_reason_for(route);
    panel->dispatch_panel(hide);
  }
  // Read here, off the main thread; the window work needs nothing else of the state.
  const settings::Appearance appearance = state->settings().appearance;
  return shell::run_on_main(shell, [route, appearance, display](tavo_shell::App& app) {
    return windows::open_main_at(app, route, appearance, *display);
  });
}

}  // namespace main

tavo_core::Result<void, std::string> open_main_route(shell::ShellControl& shell, const main::MainRoute& route,
                                                     std::optional<std::string> source_window) {
  auto state = shell.registered_state();
  if (!state) return tavo_core::err(std::string("Tavo is starting"));
  return main::open_at_route(shell, state, route, std::move(source_window));
}

}  // namespace tavo_app::surface
