#include "ipc/args_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using tavo_core::calc::report_periods::Period;
using tavo_core::calc::report_periods::ReportGranularity;

const Table<ClientInput>& client_input_table() {
  using R = ClientInput;
  static const Table<R> table{"ClientInput",
                              {field<&R::name>("name", text()), field<&R::hourly_rate>("hourlyRate", decimal()),
                               field<&R::color>("color", optional(text())), field<&R::currency_code>("currencyCode", optional(text())),
                               field<&R::rounding_increment_minutes>("roundingIncrementMinutes", int32()),
                               field<&R::rounding_mode>("roundingMode", optional(enumeration<tavo_core::RoundingMode>()))}};
  return table;
}

const Table<ProjectInput>& project_input_table() {
  using R = ProjectInput;
  static const Table<R> table{"ProjectInput",
                              {field<&R::client_id>("clientId", text()), field<&R::name>("name", text()),
                               field<&R::project_description>("projectDescription", optional(text())),
                               required_into<&R::hourly_rate>("hourlyRate", decimal()),
                               field<&R::billable_default>("billableDefault", flag()),
                               field<&R::rounding_increment_minutes>("roundingIncrementMinutes", int32()),
                               field<&R::rounding_mode>("roundingMode", optional(enumeration<tavo_core::RoundingMode>())),
                               field<&R::budget_type>("budgetType", optional(enumeration<tavo_core::BudgetType>())),
                               field<&R::budget_amount>("budgetAmount", decimal()),
                               field<&R::budget_period>("budgetPeriod", optional(enumeration<tavo_core::BudgetPeriod>()))}};
  return table;
}

const Table<ReportQuery>& report_query_table() {
  using R = ReportQuery;
  static const Table<R> table{"ReportQuery",
                              {field<&R::period>("period", enumeration<Period>()), field<&R::custom_start>("customStart", optional(day())),
                               field<&R::custom_end>("customEnd", optional(day())), field<&R::compare_start>("compareStart", optional(day())),
                               field<&R::compare_end>("compareEnd", optional(day())),
                               field<&R::granularity>("granularity", optional(enumeration<ReportGranularity>())),
                               field<&R::client_id>("clientId", optional(text()))},
                              3};
  return table;
}

const Table<StartTimerRequest>& start_timer_request_table() {
  using R = StartTimerRequest;
  static const Table<R> table{"StartTimerRequest",
                              {field<&R::project_id>("projectId", text()), field<&R::description>("description", optional(text())),
                               field<&R::mode>("mode", enumeration<StartMode>()),
                               field<&R::backdate_to_untracked>("backdateToUntracked", flag()),
                               field<&R::source>("source", enumeration<StartSource>())}};
  return table;
}

const Table<ManualEntryInput>& manual_entry_input_table() {
  using R = ManualEntryInput;
  static const Table<R> table{"ManualEntryInput",
                              {field<&R::client_id>("clientId", text()), field<&R::project_id>("projectId", text()),
                               field<&R::description>("description", text()), field<&R::notes>("notes", optional(text())),
                               field<&R::billable>("billable", optional(flag())), field<&R::start_time>("startTime", instant()),
                               field<&R::end_time>("endTime", instant())}};
  return table;
}

const Table<EntryUpdate>& entry_update_table() {
  using R = EntryUpdate;
  static const Table<R> table{"EntryUpdate",
                              {field<&R::client_id>("clientId", text()), field<&R::project_id>("projectId", text()),
                               field<&R::description>("description", text()), field<&R::notes>("notes", optional(text())),
                               field<&R::billable>("billable", flag()), field<&R::start_time>("startTime", instant()),
                               field<&R::end_time>("endTime", instant()), field<&R::unlock_invoiced>("unlockInvoiced", flag())}};
  return table;
}

}  // namespace tavo_app::ipc::tables
