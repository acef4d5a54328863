#pragma once
// The bodies of the commands that serve the whole front end: the first full state, the
// settings and the toggle shortcut, small acknowledgements, the backup status, quitting and
// one compatibility query. The dispatcher runs them off the GTK main thread, on the executor
// their registry rows name.

#include <memory>
#include <string>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/settings/app_settings.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}
namespace tavo_app::shell {
class ShellControl;
}
namespace tavo_app::surface {
class ToggleShortcut;
}
namespace tavo_app::orchestrator::settings {
class SettingsEffects;
}

namespace tavo_app::commands::app {

template <class T>
using CommandResult = tavo_core::Result<T, std::string>;

// The snapshot's JSON text at the current counters; neither counter changes.
std::string get_snapshot(state::AppState& state);
CommandResult<void> update_settings(const state::AppState& state, const settings::SettingsPatch& patch,
                                    orchestrator::settings::SettingsEffects* effects);
void clear_error(const state::AppState& state);
void dismiss_internal_hint(const state::AppState& state);
ipc::BackupStatus backup_status(const state::AppState& state);
// The translated reason why the shortcut cannot be configured through the system; the
// command always rejects with it.
std::string configure_toggle_shortcut(const state::AppState& state);
CommandResult<ipc::HotkeyState> set_toggle_shortcut(const state::AppState& state, surface::ToggleShortcut& shortcut,
                                                    const std::string& accelerator);
void quit_app(const std::shared_ptr<shell::ShellControl>& app);
inline bool whats_new_from_swift() { return false; }

}  // namespace tavo_app::commands::app
