#include "tavo_app/ipc/args_json.hpp"

#include "json_fields.hpp"
#include "tavo_app/settings/sections.hpp"

namespace tavo_app::ipc {

namespace {

using namespace json_fields;
using tavo_core::calc::report_periods::Period;
using tavo_core::calc::report_periods::ReportGranularity;

Kind<tavo_core::WebhookEvent> webhook_event() {
  auto names = enumeration<tavo_core::WebhookEvent::Value>();
  return Kind<tavo_core::WebhookEvent>{
      [read = names.read](const Tree& value) -> Decoded<tavo_core::WebhookEvent> {
        auto got = read(value);
        if (!got) return tavo_core::err(std::move(got).error());
        return tavo_core::WebhookEvent(*got);
      },
      [](const tavo_core::WebhookEvent& event) { return Json(std::string(event.name())); }};
}

// A settings section as a patch carries it: decoded whole, absent keys at the section's defaults.
template <class S>
Kind<S> section() {
  return Kind<S>{S::decode_strict, [](const S& value) { return Json(value); }};
}

const Table<ClientInput>& client_input_table() {
  using R = ClientInput;
  static const Table<R> table{"ClientInput",
                              {field("name", &R::name, text()), field("hourlyRate", &R::hourly_rate, decimal()),
                               field("color", &R::color, optional(text())), field("currencyCode", &R::currency_code, optional(text())),
                               field("roundingIncrementMinutes", &R::rounding_increment_minutes, int32()),
                               field("roundingMode", &R::rounding_mode, optional(enumeration<tavo_core::RoundingMode>()))}};
  return table;
}

const Table<ProjectInput>& project_input_table() {
  using R = ProjectInput;
  static const Table<R> table{"ProjectInput",
                              {field("clientId", &R::client_id, text()), field("name", &R::name, text()),
                               field("projectDescription", &R::project_description, optional(text())),
                               required_into("hourlyRate", &R::hourly_rate, decimal()),
                               field("billableDefault", &R::billable_default, flag()),
                               field("roundingIncrementMinutes", &R::rounding_increment_minutes, int32()),
                               field("roundingMode", &R::rounding_mode, optional(enumeration<tavo_core::RoundingMode>())),
                               field("budgetType", &R::budget_type, optional(enumeration<tavo_core::BudgetType>())),
                               field("budgetAmount", &R::budget_amount, decimal()),
                               field("budgetPeriod", &R::budget_period, optional(enumeration<tavo_core::BudgetPeriod>()))}};
  return table;
}

const Table<ReportQuery>& report_query_table() {
  using R = ReportQuery;
  static const Table<R> table{"ReportQuery",
                              {field("period", &R::period, enumeration<Period>()), field("customStart", &R::custom_start, optional(day())),
                               field("customEnd", &R::custom_end, optional(day())), field("compareStart", &R::compare_start, optional(day())),
                               field("compareEnd", &R::compare_end, optional(day())),
                               field("granularity", &R::granularity, optional(enumeration<ReportGranularity>())),
                               field("clientId", &R::client_id, optional(text()))},
                              3};
  return table;
}

const Table<StartTimerRequest>& start_timer_request_table() {
  using R = StartTimerRequest;
  static const Table<R> table{"StartTimerRequest",
                              {field("projectId", &R::project_id, text()), field("description", &R::description, optional(text())),
                               field("mode", &R::mode, enumeration<StartMode>()),
                               field("backdateToUntracked", &R::backdate_to_untracked, flag()),
                               field("source", &R::source, enumeration<StartSource>())}};
  return table;
}

const Table<ManualEntryInput>& manual_entry_input_table() {
  using R = ManualEntryInput;
  static const Table<R> table{"ManualEntryInput",
                              {field("clientId", &R::client_id, text()), field("projectId", &R::project_id, text()),
                               field("description", &R::description, text()), field("notes", &R::notes, optional(text())),
                               field("billable", &R::billable, optional(flag())), field("startTime", &R::start_time, instant()),
                               field("endTime", &R::end_time, instant())}};
  return table;
}

const Table<EntryUpdate>& entry_update_table() {
  using R = EntryUpdate;
  static const Table<R> table{"EntryUpdate",
                              {field("clientId", &R::client_id, text()), field("projectId", &R::project_id, text()),
                               field("description", &R::description, text()), field("notes", &R::notes, optional(text())),
                               field("billable", &R::billable, flag()), field("startTime", &R::start_time, instant()),
                               field("endTime", &R::end_time, instant()), field("unlockInvoiced", &R::unlock_invoiced, flag())}};
  return table;
}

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

template <class T>
tavo_core::Result<T, std::string> with_kind(const Kind<T>& kind, const Tree& value) {
  auto got = kind.read(value);
  if (!got) return tavo_core::err(std::move(got).error().message);
  return std::move(got).value();
}

}  // namespace

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

#define TAVO_IPC_DESERIALIZE(Type, kind_expr)                                            \
  template <>                                                                            \
  tavo_core::Result<Type, std::string> deserialize<Type>(const nlohmann::json& value) { \
    static const Kind<Type> kind = kind_expr;                                            \
    return with_kind(kind, value);                                                       \
  }

TAVO_IPC_DESERIALIZE(std::string, text())
TAVO_IPC_DESERIALIZE(bool, flag())
TAVO_IPC_DESERIALIZE(double, decimal())
TAVO_IPC_DESERIALIZE(std::int32_t, int32())
TAVO_IPC_DESERIALIZE(tavo_core::Instant, instant())
TAVO_IPC_DESERIALIZE(tavo_core::Date, day())
TAVO_IPC_DESERIALIZE(PanelHideReason, enumeration<PanelHideReason>())
TAVO_IPC_DESERIALIZE(PanelHoldReason, enumeration<PanelHoldReason>())
TAVO_IPC_DESERIALIZE(MiniPointerPhase, enumeration<MiniPointerPhase>())
TAVO_IPC_DESERIALIZE(NudgeAction, enumeration<NudgeAction>())
TAVO_IPC_DESERIALIZE(RecoveryChoice, enumeration<RecoveryChoice>())
TAVO_IPC_DESERIALIZE(IdleRecoveryChoice, enumeration<IdleRecoveryChoice>())
TAVO_IPC_DESERIALIZE(state::OnboardingPhase, enumeration<state::OnboardingPhase>())
TAVO_IPC_DESERIALIZE(ReportGranularity, enumeration<ReportGranularity>())
TAVO_IPC_DESERIALIZE(Period, enumeration<Period>())
TAVO_IPC_DESERIALIZE(AgentTool, enumeration<AgentTool>())
TAVO_IPC_DESERIALIZE(McpClient, enumeration<McpClient>())
TAVO_IPC_DESERIALIZE(MainPage, enumeration<MainPage>())
TAVO_IPC_DESERIALIZE(SettingsTab, enumeration<SettingsTab>())
TAVO_IPC_DESERIALIZE(ClientInput, record(client_input_table))
TAVO_IPC_DESERIALIZE(ProjectInput, record(project_input_table))
TAVO_IPC_DESERIALIZE(ReportQuery, record(report_query_table))
TAVO_IPC_DESERIALIZE(StartTimerRequest, record(start_timer_request_table))
TAVO_IPC_DESERIALIZE(ManualEntryInput, record(manual_entry_input_table))
TAVO_IPC_DESERIALIZE(EntryUpdate, record(entry_update_table))
TAVO_IPC_DESERIALIZE(SavedFilterInput, record(saved_filter_input_table))
TAVO_IPC_DESERIALIZE(RunningEntryUpdate, record(running_entry_update_table))
TAVO_IPC_DESERIALIZE(ProposalChoice, record(proposal_choice_table))
TAVO_IPC_DESERIALIZE(std::vector<ProposalChoice>, list(record(proposal_choice_table)))
TAVO_IPC_DESERIALIZE(WebhookInput, record(webhook_input_table))
TAVO_IPC_DESERIALIZE(OnboardingSetupInput, record(onboarding_setup_input_table))
TAVO_IPC_DESERIALIZE(settings::SettingsPatch, record(settings_patch_table))

#undef TAVO_IPC_DESERIALIZE

template <class T>
tavo_core::Result<std::optional<T>, std::string> optional_arg(const nlohmann::json* args, std::string_view command,
                                                              std::string_view key) {
  if (args == nullptr) {
    return tavo_core::err(invalid_args(key, command,
                                       "command " + std::string(command) + " expected a value for key " + std::string(key) +
                                           " but the IPC call used a bytes payload"));
  }
  if (!args->is_object()) return std::optional<T>();
  auto it = args->find(key);
  if (it == args->end() || it->is_null()) return std::optional<T>();
  auto got = deserialize<T>(*it);
  if (!got) return tavo_core::err(invalid_args(key, command, got.error()));
  return std::optional<T>(std::move(got).value());
}

template <class T>
tavo_core::Result<T, std::string> required_arg(const nlohmann::json* args, std::string_view command, std::string_view key) {
  if (args != nullptr && (!args->is_object() || !args->contains(key))) {
    return tavo_core::err(invalid_args(key, command, "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  if (args == nullptr) {
    return tavo_core::err(invalid_args(key, command,
                                       "command " + std::string(command) + " expected a value for key " + std::string(key) +
                                           " but the IPC call used a bytes payload"));
  }
  auto got = deserialize<T>(args->at(key));
  if (!got) return tavo_core::err(invalid_args(key, command, got.error()));
  return std::move(got).value();
}

#define TAVO_IPC_ARGS(Type)                                                                                         \
  template tavo_core::Result<Type, std::string> required_arg<Type>(const nlohmann::json*, std::string_view,         \
                                                                  std::string_view);                               \
  template tavo_core::Result<std::optional<Type>, std::string> optional_arg<Type>(const nlohmann::json*, std::string_view, \
                                                                                 std::string_view);

TAVO_IPC_ARGS(std::string)
TAVO_IPC_ARGS(bool)
TAVO_IPC_ARGS(double)
TAVO_IPC_ARGS(std::int32_t)
TAVO_IPC_ARGS(tavo_core::Instant)
TAVO_IPC_ARGS(tavo_core::Date)
TAVO_IPC_ARGS(PanelHideReason)
TAVO_IPC_ARGS(PanelHoldReason)
TAVO_IPC_ARGS(MiniPointerPhase)
TAVO_IPC_ARGS(NudgeAction)
TAVO_IPC_ARGS(RecoveryChoice)
TAVO_IPC_ARGS(IdleRecoveryChoice)
TAVO_IPC_ARGS(state::OnboardingPhase)
TAVO_IPC_ARGS(ReportGranularity)
TAVO_IPC_ARGS(Period)
TAVO_IPC_ARGS(AgentTool)
TAVO_IPC_ARGS(McpClient)
TAVO_IPC_ARGS(MainPage)
TAVO_IPC_ARGS(SettingsTab)
TAVO_IPC_ARGS(ClientInput)
TAVO_IPC_ARGS(ProjectInput)
TAVO_IPC_ARGS(ReportQuery)
TAVO_IPC_ARGS(StartTimerRequest)
TAVO_IPC_ARGS(ManualEntryInput)
TAVO_IPC_ARGS(EntryUpdate)
TAVO_IPC_ARGS(SavedFilterInput)
TAVO_IPC_ARGS(RunningEntryUpdate)
TAVO_IPC_ARGS(ProposalChoice)
TAVO_IPC_ARGS(std::vector<ProposalChoice>)
TAVO_IPC_ARGS(WebhookInput)
TAVO_IPC_ARGS(OnboardingSetupInput)
TAVO_IPC_ARGS(settings::SettingsPatch)

#undef TAVO_IPC_ARGS

}  // namespace tavo_app::ipc
