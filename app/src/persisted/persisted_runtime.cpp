#include "tavo_app/persisted/persisted_runtime.hpp"

#include <algorithm>

#include "json/instant_fields.hpp"
#include "json/json_document.hpp"

namespace tavo_app::state {

using namespace json_fields;

namespace {

constexpr std::size_t kRecentProjects = 5;

Decoded<std::map<std::string, std::map<std::string, std::int64_t>>> read_associations(const Tree& value) {
  if (!value.is_object()) return tavo_core::err(DecodeError{"invalid type: " + settings::json_kind(value) + ", expected a map"});
  std::map<std::string, std::map<std::string, std::int64_t>> out;
  for (const auto& [app, counts] : value.items()) {
    TAVO_ASSIGN_OR_RETURN(auto read, read_count_map(counts));
    out.emplace(app, std::move(read));
  }
  return out;
}

}  // namespace

tavo_core::Result<PersistedRuntime, DecodeError> PersistedRuntime::decode_strict(const Tree& tree) {
  using R = PersistedRuntime;
  static const std::array<Field<R>, 15> fields = {
      field("hasCompletedOnboarding", &R::has_completed_onboarding, read_flag),
      field("onboardingPhase", &R::onboarding_phase,
            [](const Tree& value) { return read_nullable(value, settings::decode_enum<OnboardingPhase>); }),
      field("recentProjectIds", &R::recent_project_ids, read_text_list),
      field("appProjectAssociations", &R::app_project_associations, read_associations),
      field("nudge", &R::nudge, NudgeRuntime::decode_strict),
      field("lastBackupAt", &R::last_backup_at, read_optional_instant),
      field("lastUpdateCheckAt", &R::last_update_check_at, read_optional_instant),
      field("deferredIdleRecovery", &R::deferred_idle_recovery,
            [](const Tree& value) { return read_nullable(value, DeferredIdleRecovery::decode_strict); }),
      field("agentTrackingEnabled", &R::agent_tracking_enabled, AgentTrackingFlags::decode_strict),
      field("didBackfillFrozenEarnings", &R::did_backfill_frozen_earnings, read_flag),
      field("autoBackupDefaultApplied", &R::auto_backup_default_applied, read_flag),
      field("storeRecoveryBackupPath", &R::store_recovery_backup_path, read_optional_text),
      field("windowCloseHintShown", &R::window_close_hint_shown, read_flag),
      field("miniTimer", &R::mini_timer, MiniTimerRuntime::decode_strict),
      field("internalHintDismissed", &R::internal_hint_dismissed, read_flag),
  };
  return decode_record<R>(tree, std::span<const Field<R>>(fields), "PersistedRuntime");
}

void to_json(Json& out, const PersistedRuntime& s) {
  out = Json::object();
  out["hasCompletedOnboarding"] = s.has_completed_onboarding;
  out["onboardingPhase"] = s.onboarding_phase ? Json(std::string(settings::enum_text(*s.onboarding_phase))) : Json(nullptr);
  out["recentProjectIds"] = text_list_json(s.recent_project_ids);
  Json associations = Json::object();
  for (const auto& [app, counts] : s.app_project_associations) associations[app] = map_json(counts);
  out["appProjectAssociations"] = std::move(associations);
  out["nudge"] = s.nudge;
  out["lastBackupAt"] = optional_instant_json(s.last_backup_at);
  out["lastUpdateCheckAt"] = optional_instant_json(s.last_update_check_at);
  if (s.deferred_idle_recovery) out["deferredIdleRecovery"] = *s.deferred_idle_recovery;
  out["agentTrackingEnabled"] = s.agent_tracking_enabled;
  out["didBackfillFrozenEarnings"] = s.did_backfill_frozen_earnings;
  out["autoBackupDefaultApplied"] = s.auto_backup_default_applied;
  out["storeRecoveryBackupPath"] = optional_text_json(s.store_recovery_backup_path);
  out["windowCloseHintShown"] = s.window_close_hint_shown;
  out["miniTimer"] = s.mini_timer;
  out["internalHintDismissed"] = s.internal_hint_dismissed;
}

PersistedRuntime PersistedRuntime::load(const std::filesystem::path& path) {
  auto document = json_document::read(path, kLogTarget);
  if (!document) return PersistedRuntime{};
  return tavo_core::lenient::decode_tree<PersistedRuntime>(*document);
}

void PersistedRuntime::push_recent_project(const std::string& project_id) {
  std::erase(recent_project_ids, project_id);
  recent_project_ids.insert(recent_project_ids.begin(), project_id);
  if (recent_project_ids.size() > kRecentProjects) recent_project_ids.resize(kRecentProjects);
}

tavo_core::Result<void, tavo_core::SettingsFileError> save_state(const PersistedRuntime& state,
                                                                const std::filesystem::path& path) {
  Json document = state;
  return json_document::save(document, path);
}

}  // namespace tavo_app::state
