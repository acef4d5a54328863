#pragma once
// The whole life of the desktop application after the entry point: the start-up sequence,
// the set-up hook with its start-up failure, the shell callbacks, and the event loop (the
// steps live in app/src/startup/, the windows in app/src/windows/). Parts of the application
// that other subsystems own (suite services, workers, the updater, deep-link actions) are
// started through StartupParts; an empty member is a part this program does not have yet.
//
// Threads: run and the callbacks below run on the main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tavo_core/result.hpp"
#include "tavo_shell/app.hpp"
#include "tavo_shell/assets.hpp"

namespace tavo_app::paths {
struct AppPaths;
}
namespace tavo_app::runtime {
class Runtime;
}
namespace tavo_app::state {
class AppState;
struct LoadFailure;
}
namespace tavo_app::snapshot {
class SnapshotBuilder;
}
namespace tavo_app::orchestrator::alerts {
class Alerts;
}
namespace tavo_app::orchestrator::settings {
class SettingsEffects;
}
namespace tavo_app::orchestrator::nudge {
class Nudges;
}
namespace tavo_app::surface {
class AutostartFacility;
class ToggleShortcut;
class Surface;
}
namespace tavo_app::shell {
class ShellControl;
}

namespace tavo_app {

inline constexpr std::string_view kLogTarget = "tavo_app";
inline constexpr std::string_view kSurfaceLogTarget = "tavo_app::surface";

// What the start-up hands the surfaces: the toggle shortcut on the shell's global-shortcut
// facility, the runtime for their tasks, the shell and the settings' effects for the tray's
// actions, and launch at login (none in a probe build).
struct SurfaceDeps {
  std::shared_ptr<surface::ToggleShortcut> shortcut;
  std::shared_ptr<runtime::Runtime> runtime;
  std::shared_ptr<shell::ShellControl> shell;
  std::shared_ptr<orchestrator::settings::SettingsEffects> settings_effects;
  std::shared_ptr<surface::AutostartFacility> autostart{};
};

struct StartupParts {
  using StatePtr = std::shared_ptr<state::AppState>;

  // Required: the pages, the snapshot builder and the failure dialogs of the orchestration.
  std::shared_ptr<const tavo_shell::AssetProvider> assets;
  std::shared_ptr<snapshot::SnapshotBuilder> snapshots;
  std::shared_ptr<orchestrator::alerts::Alerts> alerts;

  // The services beyond the snapshot publisher; `announced` tells whether this process holds
  // the suite presence.
  std::function<void(const StatePtr&, bool announced)> start_services;
  // The periodic workers, the clock-gap monitor and the autostart sync.
  std::function<void(const StatePtr&)> start_workers;
  std::function<void(const StatePtr&)> start_updater;
  // The second start's arguments for the windows (program path first), when the surfaces do
  // not take them.
  std::function<void(tavo_shell::App&, const std::vector<std::string>&)> handle_launch_args;
  // A tavo:// link to act on.
  std::function<void(const StatePtr&, const std::string& url)> handle_url;
  // The effects of changed settings; the program's own (settings_effects.hpp) when empty.
  std::shared_ptr<orchestrator::settings::SettingsEffects> settings_effects;
  // The nudges: run connects them to the runtime and the shell, and their answers back the
  // command `nudge_act`; start_workers ticks them.
  std::shared_ptr<orchestrator::nudge::Nudges> nudges;
};

// Runs the application on the calling (main) thread and returns the process exit code.
int run(const std::vector<std::string>& args, const std::string& working_dir, StartupParts parts);

// The run-event handler: an exit request without a code (the last window closed) is
// prevented; an explicit one and the loop's end are logged at debug level.
void on_run_event(tavo_shell::RunEvent& event);

// The toggle shortcut's handler: a press toggles the panel (shown for the hotkey); a
// release does nothing. Without surfaces nothing happens.
void on_toggle_shortcut(const std::shared_ptr<surface::Surface>& surface, bool pressed);

// The start-up failure dialog in the user's language (from settings.json, else the system's).
struct StartupFailureTexts {
  std::string title;
  std::string message;  // the error (a store error translated) and the logs folder
  std::string button;
};
StartupFailureTexts startup_failure_texts(const paths::AppPaths& paths, const state::LoadFailure& failure);

// The start-up failure dialog closed, whatever its answer: the application ends with exit
// code 1. Main thread (the dialog's answer); the handle outlives the application.
void on_startup_failure_closed(const tavo_shell::MainThreadPtr& main);

}  // namespace tavo_app
