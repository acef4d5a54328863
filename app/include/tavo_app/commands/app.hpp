#pragma once
// The bodies of the commands that serve the whole front end: the first full state, the
// settings and the toggle shortcut, small acknowledgements, the backup status, quitting and
// one compatibility query. The dispatcher runs them off the GTK main thread, on the executor
// their registry rows name.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/settings/app_settings.hpp"
#include "tavo_app/surface/panel_cache.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}
namespace tavo_app::shell {
class ShellControl;
}
namespace tavo_app::surface {
class ToggleShortcut;
class Surface;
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

// The panel's period choice: custom needs a start (else this month) and ends on the start
// unless a later end is given; every other period keeps no days.
snapshot::PanelPeriod panel_period_choice(ipc::Period period, std::optional<tavo_core::Date> custom_start,
                                          std::optional<tavo_core::Date> custom_end);
// Hides the panel for the reason; its own close button (`close`) takes the panel's close
// handling. Nothing without the surfaces.
void panel_hide(const std::shared_ptr<surface::Surface>& panel, ipc::PanelHideReason reason);
// The step `panel_set_modal` sends for a delta: its sign (+1, -1 or 0).
std::int32_t panel_modal_step(std::int32_t delta);

// The outside link through the desktop's default handler when the allow-list takes it. Waits
// for the main thread: never call it there.
CommandResult<void> open_external(shell::ShellControl& shell, std::string_view target);
// The application's own folders: data, configuration and the configured backup folder.
std::vector<std::filesystem::path> own_folders(shell::ShellControl& shell);
// The item selected in the file manager, when it lies inside the application's own folders.
CommandResult<void> reveal_path(shell::ShellControl& shell, const std::string& path);
// The logs folder (made when missing) or the data folder in the file manager.
CommandResult<void> open_log_folder(shell::ShellControl& shell);
CommandResult<void> open_data_folder(shell::ShellControl& shell);
// The main window at a page (today when none) with the section the command keeps, or at a
// settings pane; opened on the display of the calling window. Wait for the main thread: never
// call them there.
CommandResult<void> open_main_window(shell::ShellControl& shell, std::optional<ipc::MainPage> page,
                                     const std::optional<std::string>& section, std::optional<std::string> window);
CommandResult<void> open_settings_window(shell::ShellControl& shell, std::optional<ipc::SettingsTab> tab,
                                         const std::optional<std::string>& section, std::optional<std::string> window);
// Keeps the panel's period choice and asks for a snapshot without the data-changed flag.
void panel_set_period(shell::ShellControl& shell, ipc::Period period, std::optional<tavo_core::Date> custom_start,
                      std::optional<tavo_core::Date> custom_end);
inline bool whats_new_from_swift() { return false; }

}  // namespace tavo_app::commands::app
