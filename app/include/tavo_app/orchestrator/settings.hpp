#pragma once
// Changing the settings: the patch is merged under the settings' lock, settings.json is saved
// first, then the running parts follow what changed in a fixed order (billing defaults,
// activity capture titles, activity capture, launch at login, window appearance, automatic
// backups, the AI tools' status line, the other owners' effects) and a snapshot is requested.

#include <memory>
#include <string>
#include <string_view>

#include "tavo_app/settings/app_settings.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator::settings {

inline constexpr std::string_view kLogTarget = "tavo_app::orchestrator::settings";

// What a settings change reaches outside the state. The program's implementation sits over
// the shell (settings_effects.hpp); tests record the calls. A member left as it is does
// nothing (launch at login then counts as refused: there is no facility). Called on a command
// executor thread, never the GTK main thread: window work is posted to the main thread and
// the background steps return at once.
class SettingsEffects {
 public:
  virtual ~SettingsEffects() = default;
  // Launch at login switched to the request; the state read back afterwards.
  virtual bool set_autostart(bool requested);
  // The quoting repair of the launch-at-login entry, after it was switched on.
  virtual void repair_autostart_entry() {}
  // The appearance applied to the open windows.
  virtual void apply_appearance(tavo_app::settings::Appearance appearance);
  // The automatic backup check, started in the background.
  virtual void spawn_auto_backup(const state::AppState& state);
  // The AI tools' status-line hook brought in line with `enabled`, in the background.
  virtual void spawn_statusline_sync(const state::AppState& state, bool enabled);
  // The effects of the other owners (toggle shortcut, mini timer, tray), last.
  virtual void apply(const state::AppState& state, const tavo_app::settings::AppSettings& before,
                     const tavo_app::settings::AppSettings& after);
};

// Nothing when the patch changes nothing and the settings in memory are stored (no save, no
// snapshot); when an earlier save failed, the same patch writes the file again, so a save
// that did not happen is never reported as done. The settings file error's text when the save
// fails (the merged values stay in memory, no effect runs); else the line "settings updated",
// the effects in their order against the settings last stored, and a snapshot request.
// Blocks on the file save: never on the GTK main thread.
tavo_core::Result<void, std::string> apply_settings(const state::AppState& state,
                                                    const tavo_app::settings::SettingsPatch& patch,
                                                    SettingsEffects* effects);

}  // namespace tavo_app::orchestrator::settings
