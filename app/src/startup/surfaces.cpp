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
#include "tavo_core/log.hpp"
#include "tavo_app/commands/nudge.hpp"
#include "tavo_shell/desktop.hpp"
#include "windows/small_windows.hpp"
#include "windows/windows.hpp"

namespace tavo_app::startup {

namespace {

std::shared_ptr<windows::SmallWindowsHost> make_small_windows(tavo_shell::App& app, const Surfaces& surfaces,
                                                             const std::shared_ptr<state::AppState>& state,
                                                             const SurfaceDeps& deps, bool test_pages) {
  std::weak_ptr<state::AppState> weak_state = state;
  std::weak_ptr<runtime::Runtime> weak_runtime = deps.runtime;
  auto ordered = [weak_runtime](std::function<void()> work) {
    if (auto rt = weak_runtime.lock()) rt->spawn_ordered(std::move(work));
  };
  windows::SmallWindowsHost::Deps small;
  small.mini.main = app.main_thread();
  small.mini.state = [weak_state] { return weak_state.lock(); };
  small.mini.run_blocking = ordered;
  small.mini.settings_effects = surfaces.settings_effects;
  small.mini.panel_pointer = surfaces.mini_pointer;
  small.mini.page = test_pages ? "test/index.html" : "index.html";
  // Elsewhere (Wayland) a window can neither place itself nor stay above the others.
  const bool x11 = tavo_shell::desktop::x11_display(app);
  small.mini.availability = x11 ? ipc::MiniTimerAvailability::available : ipc::MiniTimerAvailability::needs_layer_shell;
  small.nudge.can_place = x11;
  small.nudge.main = app.main_thread();
  small.nudge.page = small.mini.page;
  small.nudge.act = [weak_state, weak_runtime, handler = surfaces.nudge_actions](std::string id, ipc::NudgeAction action) {
    auto rt = weak_runtime.lock();
    if (!rt || !handler) return;
    rt->spawn_ordered([weak_state, handler, id = std::move(id), action] {
      auto state = weak_state.lock();
      if (!state) return;
      if (auto done = commands::nudge::nudge_act(*state, *handler, id, action); !done) {
        tavo_core::log::warn("tavo_app::surface", "surface action nudge_act failed: {}", done.error());
      }
    });
  };
  small.run_task = [weak_runtime](std::function<void()> work) {
    if (auto rt = weak_runtime.lock()) rt->spawn(std::move(work));
  };
  return windows::SmallWindowsHost::create(app, std::move(small));
}

// The pill's new minute rides on the tray's minute ticks.
std::function<void()> mini_minute(const std::shared_ptr<windows::SmallWindowsHost>& small) {
  return [weak = std::weak_ptr<windows::SmallWindowsHost>(small)] {
    auto windows = weak.lock();
    if (!windows || !windows->mini()) return;
    windows->mini()->publish_state();
    windows->mini()->replace_on_display_change();
  };
}

}  // namespace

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
  // The small windows first: the panel's surface tells the mini timer where the panel is and
  // shows the nudge card with it.
  surfaces.small_windows = make_small_windows(app, surfaces, state, deps, test_pages);
  if (surfaces.small_windows_slot) surfaces.small_windows_slot->attach(surfaces.small_windows);
  if (deps.runtime) {
    auto surface = setup_desktop_surface(app, host, state, deps, parts, test_pages, surfaces.small_windows);
    if (!surface) return tavo_core::err(surface.error());
    surfaces.surface = std::move(surface).value();
  }
  auto made = windows::Windows::create(
      app, windows::Windows::Options{test_pages, state->settings().appearance,
                                     windows::ProgramTray::Deps{deps.shell, deps.runtime, deps.settings_effects,
                                                                mini_minute(surfaces.small_windows)}});
  if (!made) return tavo_core::err(made.error());
  surfaces.windows = std::move(made).value();
  return {};
}

void SurfacePlugin::on_run_event(tavo_shell::App&, tavo_shell::RunEvent& event) {
  if (event.kind != tavo_shell::RunEventKind::exit) return;
  if (surfaces_->windows) teardown::timed_step("tray", [this] { surfaces_->windows->teardown_tray(); });
  if (surfaces_->small_windows) teardown::timed_step("mini timer", [this] { surfaces_->small_windows->tear_down(); });
  teardown::timed_step("zarvo presence release", [this] { surfaces_->presence.release(); });
}

}  // namespace tavo_app::startup
