#pragma once
// The desktop surfaces brought to life once, from the application's set-up hook: the suite
// presence held again until the surfaces' teardown, the stored toggle shortcut put into force
// off the main thread, the mini timer and the nudge card, the desktop surface with its hidden
// panel, and the windows with the tray; the tray and the small windows follow the snapshots
// the desktop surface reads.
//
// Threads: main thread (the set-up hook).

#include <memory>
#include <string>

#include "tavo_core/result.hpp"
#include "tavo_shell/app.hpp"

namespace tavo_app {
struct SurfaceDeps;
struct StartupParts;
}
namespace tavo_app::state {
class AppState;
}
namespace tavo_app::startup {
struct Surfaces;
class ShellHost;
}
namespace tavo_app::windows {
class ProgramTray;
class SmallWindowsHost;
}

namespace tavo_app::surface {

class DesktopSurface;

// Hands every snapshot the desktop surface applies (read once, shared) to the tray and then to
// the small windows, in the order the surfaces are brought in line, and wakes the tray's
// minute tick only when the running timers' start moments changed. Either may be null. The
// surface keeps them by weak reference; they are called on the thread that applies the
// snapshot (the runtime's ordered queue).
void hand_on_snapshots(DesktopSurface& surface, const std::shared_ptr<windows::ProgramTray>& tray,
                       const std::shared_ptr<windows::SmallWindowsHost>& small);

// Takes the presence (held by another process: the process ends with exit code 0 before any
// window exists), starts the stored shortcut's registration, makes the desktop surface with
// its hidden panel and the windows; the shell's error when a window cannot be made.
tavo_core::Result<void, std::string> setup(tavo_shell::App& app, startup::Surfaces& surfaces, startup::ShellHost& host,
                                           const std::shared_ptr<state::AppState>& state, const SurfaceDeps& deps,
                                           const StartupParts& parts, bool test_pages);

}  // namespace tavo_app::surface
