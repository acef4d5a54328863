#include "startup/surface_hook.hpp"

#include <cstdio>
#include <cstdlib>

#include "startup/shell_host.hpp"
#include "startup/surface_setup.hpp"
#include "startup/surfaces.hpp"
#include "startup/desktop_surface.hpp"
#include "tavo_app/commands/nudge.hpp"
#include "tavo_app/startup/run.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_app/surface/shortcut.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/desktop.hpp"
#include "small_windows/small_windows.hpp"
#include "startup/windows.hpp"

namespace tavo_app::surface {

namespace {

std::shared_ptr<windows::SmallWindowsHost> make_small_windows(tavo_shell::App& app, const startup::Surfaces& surfaces,
                                                             const std::shared_ptr<state::AppState>& state,
                                                             const SurfaceDeps& deps, bool test_pages) {
  std::weak_ptr<state::AppState> weak_state = state;
  std::weak_ptr<runtime::Runtime> weak_runtime = deps.runtime;
  auto ordered = [weak_runtime](std::function<void()> work) {
    if (auto rt = weak_runtime.lock()) rt->spawn_ordered(std::move(work));
  };
  auto later = [weak_runtime](std::chrono::milliseconds delay, std::function<void()> step) {
    if (auto rt = weak_runtime.lock()) rt->spawn_after(delay, std::move(step));
  };
  windows::SmallWindowsHost::Deps small;
  small.mini.main = app.main_thread();
  small.mini.run_after = later;
  small.mini.state = [weak_state] { return weak_state.lock(); };
  small.mini.watch_front = [weak_state](tavo_platform::foreground::FrontListener listener)
      -> std::unique_ptr<tavo_platform::foreground::FrontSubscription> {
    auto state = weak_state.lock();
    const auto& tracker = state ? state->services().foreground : nullptr;
    return tracker ? tracker->watch_front(std::move(listener)) : nullptr;
  };
  small.mini.run_blocking = ordered;
  small.mini.settings_effects = surfaces.settings_effects;
  small.mini.panel_pointer = surfaces.mini_pointer;
  small.mini.page = test_pages ? "test/index.html" : "index.html";
  // Elsewhere (Wayland) a window can neither place itself nor stay above the others.
  const bool x11 = tavo_shell::desktop::x11_display(app);
  small.mini.availability = x11 ? ipc::MiniTimerAvailability::available : ipc::MiniTimerAvailability::needs_layer_shell;
  small.nudge.can_place = x11;
  small.nudge.main = app.main_thread();
  small.nudge.run_after = later;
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
  return windows::SmallWindowsHost::create(std::move(small));
}

// After the tray's refresh at each displayed minute, in this order: the panel placed again on a
// changed display, the pill's new minute, the pill placed again on a changed display.
std::function<void()> minute_steps(const std::shared_ptr<DesktopSurface>& panel,
                                   const std::shared_ptr<windows::SmallWindowsHost>& small) {
  return [panel = std::weak_ptr<DesktopSurface>(panel), small = std::weak_ptr<windows::SmallWindowsHost>(small)] {
    if (auto desktop = panel.lock()) desktop->replace_on_display_change();
    auto windows = small.lock();
    if (!windows || !windows->mini()) return;
    surface::mini::publish_state(windows->mini());
    surface::mini::replace_on_display_change(windows->mini());
  };
}

}  // namespace

void hand_on_snapshots(DesktopSurface& surface, const std::shared_ptr<windows::ProgramTray>& tray,
                       const std::shared_ptr<windows::SmallWindowsHost>& small) {
  if (tray) {
    surface.on_snapshot_applied([weak = std::weak_ptr<windows::ProgramTray>(tray)](auto snapshot) {
      if (auto t = weak.lock()) t->apply_snapshot(std::move(snapshot));
    });
  }
  if (small) {
    surface.on_snapshot_applied([weak = std::weak_ptr<windows::SmallWindowsHost>(small)](auto snapshot) {
      if (auto windows = weak.lock()) windows->apply_snapshot(std::move(snapshot));
    });
  }
  if (tray) {
    surface.on_tick_keys_changed([weak = std::weak_ptr<windows::ProgramTray>(tray)] {
      if (auto t = weak.lock()) t->wake_ticker();
    });
  }
}

tavo_core::Result<void, std::string> setup(tavo_shell::App& app, startup::Surfaces& surfaces, startup::ShellHost& host,
                                           const std::shared_ptr<state::AppState>& state, const SurfaceDeps& deps,
                                           const StartupParts& parts, bool test_pages) {
  if (surfaces.presence.take() == startup::SurfacePresence::Outcome::held_elsewhere) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  // The grab happens on the main thread; the task waits for it there, so it runs elsewhere.
  if (deps.shortcut && deps.runtime) {
    deps.runtime->spawn([shortcut = deps.shortcut, stored = state->settings().toggle_shortcut] {
      apply_stored_toggle_shortcut(*shortcut, stored);
    });
  }
  // The small windows first: the panel's surface tells the mini timer where the panel is and
  // shows the nudge card with it.
  surfaces.small_windows = make_small_windows(app, surfaces, state, deps, test_pages);
  if (surfaces.small_windows_slot) surfaces.small_windows_slot->attach(surfaces.small_windows);
  if (deps.runtime) {
    auto surface = startup::setup_desktop_surface(app, host, state, deps, parts, test_pages, surfaces.small_windows);
    if (!surface) return tavo_core::err(surface.error());
    surfaces.surface = std::move(surface).value();
  }
  auto made = windows::Windows::create(
      app, windows::Windows::Options{test_pages, state->settings().appearance,
                                     windows::ProgramTray::Deps{deps.shell, deps.runtime, deps.settings_effects,
                                                                minute_steps(surfaces.surface, surfaces.small_windows)}});
  if (!made) return tavo_core::err(made.error());
  surfaces.windows = std::move(made).value();
  // Wired before the first snapshot is read, so that none passes the tray by. Without a
  // runtime there is no desktop surface to read the snapshots, nor a tray; the small windows
  // then keep the state they were made with.
  if (surfaces.surface) {
    hand_on_snapshots(*surfaces.surface, surfaces.windows->tray(), surfaces.small_windows);
    startup::listen_for_snapshots(app, surfaces.surface, deps.runtime);
  }
  return {};
}

}  // namespace tavo_app::surface
