#include "startup/surfaces.hpp"

#include "startup/shell_host.hpp"
#include "startup/surface_setup.hpp"
#include "surface/desktop_surface.hpp"

#include <cstdio>
#include <cstdlib>

#include "tavo_app/diagnostic.hpp"
#include "tavo_app/run.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/surface/shortcut.hpp"
#include "tavo_app/teardown.hpp"
#include "tavo_app/window_geometry/window_sizes.hpp"
#include "tavo_core/log.hpp"
#include "windows/windows.hpp"

namespace tavo_app::startup {

tavo_core::Result<void, std::string> setup_surfaces(tavo_shell::App& app, Surfaces& surfaces, ShellHost& host,
                                                    const std::shared_ptr<state::AppState>& state,
                                                    const SurfaceDeps& deps, const StartupParts& parts,
                                                    bool test_pages) {
  if (surfaces.presence.take() == SurfacePresence::Outcome::held_elsewhere) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  // The grab happens on the main thread; the task waits for it there, so it runs elsewhere.
  if (deps.shortcut && deps.runtime) {
    deps.runtime->spawn([shortcut = deps.shortcut, stored = state->settings().toggle_shortcut] {
      auto applied = shortcut->apply(stored);
      if (!applied) return;
      tavo_core::log::info(surface::shortcut::kLogTarget, "toggle shortcut: {} {}", diagnostic(applied->status),
                           applied->message.value_or(""));
    });
  }
  if (deps.runtime) {
    auto surface = setup_desktop_surface(app, host, state, deps, parts, test_pages);
    if (!surface) return tavo_core::err(surface.error());
    surfaces.surface = std::move(surface).value();
  }
  auto made = windows::Windows::create(
      app, windows::Windows::Options{test_pages, state->settings().appearance,
                                     windows::ProgramTray::Deps{deps.shell, deps.runtime, deps.settings_effects}});
  if (!made) return tavo_core::err(made.error());
  surfaces.windows = std::move(made).value();
  return {};
}

void SurfacePlugin::on_run_event(tavo_shell::App&, tavo_shell::RunEvent& event) {
  if (event.kind != tavo_shell::RunEventKind::exit) return;
  if (surfaces_->windows) teardown::timed_step("tray", [this] { surfaces_->windows->teardown_tray(); });
  // The geometry plugin, registered earlier, has just handed over the last save.
  if (surfaces_->window_sizes && !surfaces_->window_sizes->flush(std::chrono::seconds(2))) {
    tavo_core::log::debug(window_geometry::kLogTarget, "could not save work window size: the write did not finish");
  }
  teardown::timed_step("zarvo presence release", [this] { surfaces_->presence.release(); });
}

}  // namespace tavo_app::startup
