#pragma once
// Changing the settings: the patch is merged under the state's lock, settings.json is saved
// first, then the changed parts take effect and a snapshot is requested.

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

// The effects of changed settings on the parts outside the state (launch at login, the
// toggle shortcut, the mini timer, the tray, the native surfaces' language). Their owners
// implement it; without one only the state and the file change. Called on a command executor
// thread, never the GTK main thread: window and tray changes are posted to the main thread.
class SettingsEffects {
 public:
  virtual ~SettingsEffects() = default;
  virtual void apply(const state::AppState& state, const tavo_app::settings::AppSettings& before,
                     const tavo_app::settings::AppSettings& after) = 0;
};

// Nothing when the patch changes nothing (no save, no snapshot); the settings file error's
// text when the save fails (the merged values stay in memory); else the effects, the line
// "settings updated" and a snapshot request. Blocks on the file save: never on the GTK main
// thread.
tavo_core::Result<void, std::string> apply_settings(const state::AppState& state,
                                                    const tavo_app::settings::SettingsPatch& patch,
                                                    SettingsEffects* effects);

}  // namespace tavo_app::orchestrator::settings
