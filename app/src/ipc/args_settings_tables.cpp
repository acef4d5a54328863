#include "ipc/args_tables.hpp"

#include "settings/section_tables.hpp"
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
  return settings::tables::typed(settings::tables::section_setting<S>(), "Partial<" + std::string(settings::tables::table_of<S>().name) + ">");
}

}  // namespace

using namespace json_fields;
using tavo_core::calc::report_periods::Period;

const Table<SavedFilterInput>& saved_filter_input_table() {
  using R = SavedFilterInput;
  static const Table<R> table{"SavedFilterInput",
                              {field<&R::name>("name", text()), field<&R::chip>("chip", text()), field<&R::query>("query", text()),
                               field<&R::client_id>("clientId", optional(text())), field<&R::period>("period", enumeration<Period>())}};
  return table;
}

const Table<RunningEntryUpdate>& running_entry_update_table() {
  using R = RunningEntryUpdate;
  static const Table<R> table{"RunningEntryUpdate",
                              {required_into<&R::description>("description", text()), required_into<&R::project_id>("projectId", text()),
                               required_into<&R::start_time>("startTime", instant())}};
  return table;
}

const Table<ProposalChoice>& proposal_choice_table() {
  using R = ProposalChoice;
  static const Table<R> table{"ProposalChoice", {field<&R::key>("key", text()), field<&R::project_id>("projectId", optional(text()))}};
  return table;
}

const Table<WebhookInput>& webhook_input_table() {
  using R = WebhookInput;
  static const Table<R> table{"WebhookInput",
                              {field<&R::id>("id", optional(text())), field<&R::name>("name", text()), field<&R::url>("url", text()),
                               field<&R::events>("events", list(webhook_event())), field<&R::is_active>("isActive", flag()),
                               field<&R::secret>("secret", optional(text())), field<&R::retry_attempts>("retryAttempts", int32()),
                               field<&R::timeout_ms>("timeoutMs", int32())}};
  return table;
}

const Table<OnboardingSetupInput>& onboarding_setup_input_table() {
  using R = OnboardingSetupInput;
  static const Table<R> table{"OnboardingSetupInput",
                              {field<&R::client_name>("clientName", text()), field<&R::hourly_rate_text>("hourlyRateText", text()),
                               field<&R::project_name>("projectName", text()), field<&R::client_id>("clientId", optional(text())),
                               field<&R::project_id>("projectId", optional(text()))}};
  return table;
}

const Table<settings::BackupSchedule>& backup_schedule_table() {
  using R = settings::BackupSchedule;
  static const Table<R> table{"BackupSchedule",
                              {field<&R::auto_enabled>("autoEnabled", flag()), field<&R::interval_days>("intervalDays", int32()),
                               field<&R::rotation_count>("rotationCount", int32())}};
  return table;
}

const Table<settings::SettingsPatch>& settings_patch_table() {
  using R = settings::SettingsPatch;
  using namespace settings;
  static const Table<R> table{"SettingsPatch",
                              {field<&R::language>("language", optional(text())),
                               field<&R::appearance>("appearance", optional(enumeration<Appearance>())),
                               field<&R::panel_mode>("panelMode", optional(enumeration<PanelModeSetting>())),
                               field<&R::tray_label>("trayLabel", optional(enumeration<TrayLabelMode>())),
                               field<&R::launch_at_login>("launchAtLogin", optional(flag())),
                               field<&R::reminder>("reminder", optional(section<ReminderSettings>())),
                               field<&R::idle>("idle", optional(section<IdleSettings>())),
                               field<&R::activity_capture_enabled>("activityCaptureEnabled", optional(flag())),
                               field<&R::activity_capture_titles>("activityCaptureTitles", optional(flag())),
                               field<&R::nudge>("nudge", optional(section<NudgeSettings>())),
                               field<&R::billing>("billing", optional(section<BillingSettings>())),
                               field<&R::backup_schedule>("backupSchedule", optional(record(backup_schedule_table))),
                               field<&R::agents>("agents", optional(section<AgentSettings>())),
                               field<&R::mini_timer>("miniTimer", optional(section<MiniTimerSettings>())),
                               field<&R::updates>("updates", optional(section<UpdateSettings>()))},
                              0};
  return table;
}

}  // namespace tavo_app::ipc::tables
