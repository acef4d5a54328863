#include "tavo_app/orchestrator/settings.hpp"

#include "tavo_app/orchestrator/backup.hpp"

#include "tavo_app/services/billing.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/settings/ui_language.hpp"
#include "tavo_app/state/spike.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_app/process/variant.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::orchestrator::settings {

namespace {

using tavo_app::settings::AppSettings;

bool statusline_differs(const AppSettings& a, const AppSettings& b) {
  return a.agents.statusline_enabled != b.agents.statusline_enabled;
}

// Writes the staged settings after the settings' lock, then, under it again, remembers what the
// file still holds when the write failed, or forgets it when this was the last save.
tavo_core::Result<void, std::string> save_after_lock(const state::AppState& state, const state::SettingsSave& save,
                                                     const AppSettings& stored_before) {
  auto saved = state.save_settings(save);
  auto guard = state.lock_settings();
  if (!saved) {
    if (!guard->settings_unsaved_since) guard->settings_unsaved_since = stored_before;
    return saved;
  }
  if (state.is_latest_settings_save(save)) guard->settings_unsaved_since.reset();
  return {};
}

void switch_launch_at_login(const state::AppState& state, SettingsEffects* effects, bool requested) {
  const bool actual = effects ? effects->set_autostart(requested) : false;
  if (actual && effects) effects->repair_autostart_entry();
  if (actual == requested) return;
  tavo_core::log::warn(kLogTarget, "launch at login refused by the OS → reverted to {}", actual ? "true" : "false");
  AppSettings stored;
  state::SettingsSave save;
  {
    auto guard = state.lock_settings();
    stored = guard->settings_unsaved_since.value_or(guard->settings);
    guard->settings.launch_at_login = actual;
    save = state.stage_settings_save(*guard);
  }
  if (auto saved = save_after_lock(state, save, stored); !saved) {
    tavo_core::log::warn(kLogTarget, "settings not saved: {}", saved.error());
  }
}

}  // namespace

bool SettingsEffects::set_autostart(bool) { return false; }

void SettingsEffects::apply_appearance(tavo_app::settings::Appearance) {}

void SettingsEffects::spawn_auto_backup(const state::AppState& state) { backup::spawn_auto_backup(state); }

void SettingsEffects::spawn_statusline_sync(const state::AppState&, bool) {
  tavo_core::log::info(kLogTarget, "Claude Code status line sync: not part of this program yet");
}

void SettingsEffects::apply(const state::AppState&, const AppSettings&, const AppSettings&) {}

tavo_core::Result<void, std::string> apply_settings(const state::AppState& state,
                                                    const tavo_app::settings::SettingsPatch& patch,
                                                    SettingsEffects* effects) {
  AppSettings before;
  AppSettings after;
  state::SettingsSave save;
  {
    auto guard = state.lock_settings();
    const AppSettings current = guard->settings;
    const bool changed = guard->settings.apply_patch(patch);
    // The same patch after a failed save still has a file to write.
    if (!changed && !guard->settings_unsaved_since) return {};
    spike::normalize_test_settings(guard->settings, variant::is_test_build());
    before = guard->settings_unsaved_since.value_or(current);
    after = guard->settings;
    save = state.stage_settings_save(*guard);
  }
  TAVO_TRY(save_after_lock(state, save, before));
  // Amounts read the shared defaults, not the settings: replaced under the settings' lock from
  // the settings it holds now, so two changes in a row leave the later one.
  if (before.billing != after.billing) {
    auto guard = state.lock_settings();
    services::update_billing_defaults(*state.services().billing, guard->settings, state.services().locale.tag);
  }
  tavo_core::log::info(kLogTarget, "settings updated");

  const auto& capture = state.services().capture;
  if (capture && before.activity_capture_titles != after.activity_capture_titles) {
    capture->set_capture_titles(after.activity_capture_titles);
  }
  if (capture && before.activity_capture_enabled != after.activity_capture_enabled) {
    if (!after.activity_capture_enabled) {
      capture->stop();
    } else if (auto started = capture->start(); !started) {
      tavo_core::log::warn(kLogTarget, "activity capture: {}", started.error());
    }
  }
  if (before.launch_at_login != after.launch_at_login) switch_launch_at_login(state, effects, after.launch_at_login);
  // The language needs no switch of its own: every native text reads the settings' language
  // when it is made.
  if (effects && before.appearance != after.appearance) effects->apply_appearance(after.appearance);
  if (effects && before.backup != after.backup) effects->spawn_auto_backup(state);
  if (effects && statusline_differs(before, after)) {
    effects->spawn_statusline_sync(state, after.agents.statusline_enabled);
  }
  if (effects) effects->apply(state, before, after);

  state.request_snapshot(false);
  return {};
}

}  // namespace tavo_app::orchestrator::settings
