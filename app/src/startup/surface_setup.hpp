#pragma once
// The desktop surface of the program: the session's profile, the hooks into the application
// state (the panel page's visibility, the foreground application, links, snapshots, the stop
// of all timers, the close hint), the panel window made hidden, the snapshot listener, the
// program's own launch arguments and the onboarding's first opening of the panel.
//
// Threads: main thread (the set-up hook).

#include <memory>

#include "tavo_core/result.hpp"
#include "tavo_shell/app.hpp"

namespace tavo_app {
struct SurfaceDeps;
struct StartupParts;
}
namespace tavo_app::state {
class AppState;
}
namespace tavo_app::runtime {
class Runtime;
}
namespace tavo_app::surface {
class DesktopSurface;
struct SurfaceHooks;

// The body of the task a display, scale or setting change starts once it has settled for
// 250 ms: posts one task that places the panel again for the displays now there. The pill
// follows on its minute tick, and the tray draws nothing of its own here. Runs on the
// runtime; a loop that has ended drops the task.
void run_display_change_follow_up(const tavo_shell::MainThreadPtr& main, std::weak_ptr<DesktopSurface> surface);
}
namespace tavo_app::windows {
class SmallWindowsHost;
}

namespace tavo_app::startup {

class ShellHost;

// The surface's hooks into the application state: the panel page's visibility, the
// foreground application, links (through the parts' link handler), snapshots, the stop of all
// timers on the runtime, the shortcut's state and the close hint. Any thread.
surface::SurfaceHooks state_hooks(const std::weak_ptr<state::AppState>& state, const SurfaceDeps& deps,
                                  const StartupParts& parts);

// The one reading of "tavo://snapshot": each payload is read and applied by the surface on the
// runtime's ordered queue, in the order the events came (main thread, at set-up).
void listen_for_snapshots(tavo_shell::App& app, const std::shared_ptr<surface::DesktopSurface>& surface,
                          const std::shared_ptr<runtime::Runtime>& runtime);

// Builds the surface, registers it with the host and makes the hidden panel window (its page
// the test page under automation); the shell's error when the window cannot be made. The
// small windows, when given, learn the panel's place and show the nudge card with it. It reads
// no snapshot before `listen_for_snapshots`.
tavo_core::Result<std::shared_ptr<surface::DesktopSurface>, std::string> setup_desktop_surface(
    tavo_shell::App& app, ShellHost& host, const std::shared_ptr<state::AppState>& state, const SurfaceDeps& deps,
    const StartupParts& parts, bool test_pages, const std::shared_ptr<windows::SmallWindowsHost>& small_windows = nullptr);

}  // namespace tavo_app::startup
