#include "tavo_app/orchestrator/settings.hpp"

#include "tavo_app/services/billing.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::orchestrator::settings {

tavo_core::Result<void, std::string> apply_settings(const state::AppState& state,
                                                    const tavo_app::settings::SettingsPatch& patch,
                                                    SettingsEffects* effects) {
  tavo_app::settings::AppSettings before;
  tavo_app::settings::AppSettings after;
  {
    auto guard = state.lock();
    before = guard->settings;
    if (!guard->settings.apply_patch(patch)) return {};
    after = guard->settings;
    if (auto saved = tavo_app::settings::save_settings(after, state.paths().settings_file()); !saved) {
      return tavo_core::err(saved.error().fmt());
    }
    // Amounts read the shared defaults, not the settings: replaced under the state's lock so
    // two changes in a row leave the later one.
    if (before.billing != after.billing) {
      services::update_billing_defaults(*state.services().billing, after, state.services().locale.tag);
    }
  }
  if (effects) effects->apply(state, before, after);
  tavo_core::log::info(kLogTarget, "settings updated");
  state.request_snapshot(false);
  return {};
}

}  // namespace tavo_app::orchestrator::settings
