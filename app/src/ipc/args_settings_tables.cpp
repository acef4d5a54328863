#include "ipc/args_tables.hpp"

#include "tavo_app/settings/sections.hpp"

namespace tavo_app::ipc::tables {

namespace {

using namespace json_fields;

Kind<tavo_core::WebhookEvent> webhook_event() {
  auto names = enumeration<tavo_core::WebhookEvent::Value>();
  return Kind<tavo_core::WebhookEvent>{
      [read = names.read](const Tree& value) -> Decoded<tavo_core::WebhookEvent> {
        auto got = read(value);
        if (!got) return tavo_core::err(std::move(got).error());
        return tavo_core::WebhookEvent(*got);
      },
      [](const tavo_core::WebhookEvent& event) { return Json(std::string(event.name())); }, nullptr, names.ts};
}

// A settings section as a patch carries it: decoded whole, absent keys at the section's defaults,
// so the page sends any of its keys.
template <class S>
Kind<S> section() {
  return Kind<S>{S::decode_strict, [](const S& value) { return Json(value); }, nullptr, "Record<string, unknown>"};
}

}  // namespace

using namespace json_fields;
using tavo_core::calc::report_periods::Period;

const Table<SavedFilterInput>& saved_filter_input_table() {
  using R = SavedFilterInput;
  static const Table<R> table{"SavedFilterInput",
                              {field("name", &R::name, text()), field("chip", &R::chip, text()), field("query", &R::query, text()),
                               field("clientId", &R::client_id, optional(text())), field("period", &R::period, enumeration<Period>())}};
  return table;
}

const Table<RunningEntryUpdate>& running_entry_update_table() {
  using R = RunningEntryUpdate;
  static const Table<R> table{"RunningEntryUpdate",
                              {required_into("description", &R::description, text()), required_into("projectId", &R::project_id, text()),
                               required_into("startTime", &R::start_time, instant())}};
  return table;
}

const Table<ProposalChoice>& proposal_choice_table() {
  using R = ProposalChoice;
  static const Table<R> table{"ProposalChoice", {field("key", &R::key, text()), field("projectId", &R::project_id, optional(text()))}};
  return table;
}

const Table<WebhookInput>& webhook_input_table() {
  using R = WebhookInput;
  static const Table<R> table{"WebhookInput",
                              {field("id", &R::id, optional(text())), field("name", &R::name, text()), field("url", &R::url, text()),
                               field("events", &R::events, list(webhook_event())), field("isActive", &R::is_active, flag()),
                               field("secret", &R::secret, optional(text())), field("retryAttempts", &R::retry_attempts, int32()),
                               field("timeoutMs", &R::timeout_ms, int32())}};
  return table;
}

const Table<OnboardingSetupInput>& onboarding_setup_input_table() {
  using R = OnboardingSetupInput;
  static const Table<R> table{"OnboardingSetupInput",
                              {field("clientName", &R::client_name, text()), field("hourlyRateText", &R::hourly_rate_text, text()),
                               field("projectName", &R::project_name, text()), field("clientId", &R::client_id, optional(text())),
                               field("projectId", &R::project_id, optional(text()))}};
  return table;
}

const Table<settings::BackupSchedule>& backup_schedule_table() {
  using R = settings::BackupSchedule;
  static const Table<R> table{"BackupSchedule",
                              {field("autoEnabled", &R::auto_enabled, flag()), field("intervalDays", &R::interval_days, int32()),
                               field("rotationCount", &R::rotation_count, int32())}};
  return table;
}

const Table<settings::SettingsPatch>& settings_patch_table() {
  using R = settings::SettingsPatch;
  using namespace settings;
  static const Table<R> table{"SettingsPatch",
                              {field("language", &R::language, optional(text())),
                               field("appearance", &R::appearance, optional(enumeration<Appearance>())),
                               field("panelMode", &R::panel_mode, optional(enumeration<PanelModeSetting>())),
                               field("trayLabel", &R::tray_label, optional(enumeration<TrayLabelMode>())),
                               field("launchAtLogin", &R::launch_at_login, optional(flag())),
                               field("reminder", &R::reminder, optional(section<ReminderSettings>())),
                               field("idle", &R::idle, optional(section<IdleSettings>())),
                               field("activityCaptureEnabled", &R::activity_capture_enabled, optional(flag())),
                               field("activityCaptureTitles", &R::activity_capture_titles, optional(flag())),
                               field("nudge", &R::nudge, optional(section<NudgeSettings>())),
                               field("billing", &R::billing, optional(section<BillingSettings>())),
                               field("backupSchedule", &R::backup_schedule, optional(record(backup_schedule_table))),
                               field("agents", &R::agents, optional(section<AgentSettings>())),
                               field("miniTimer", &R::mini_timer, optional(section<MiniTimerSettings>())),
                               field("updates", &R::updates, optional(section<UpdateSettings>()))},
                              0};
  return table;
}

}  // namespace tavo_app::ipc::tables
