#include "ipc/args_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using tavo_core::calc::report_periods::Period;
using tavo_core::calc::report_periods::ReportGranularity;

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

}  // namespace tavo_app::ipc::tables
