#include "ipc/report_types.hpp"

namespace tavo_app::ipc {

namespace {

std::vector<ReportRecordType> make_report_record_types() {
  return {
      {"CurrencyAmount", {{"code", "string"}, {"amount", "number"}}},
      {"ReportKpis",
       {{"totalMinutes", "number"},
        {"billableMinutes", "number"},
        {"earningsByCurrency", "CurrencyAmount[]"},
        {"billableShare", "number"},
        {"effectiveRate", "number | null"}}},
      {"ReportProjectRow",
       {{"id", "string"},
        {"name", "string"},
        {"billableMinutes", "number"},
        {"internalMinutes", "number"},
        {"totalMinutes", "number"},
        {"earnings", "number"}}},
      {"ReportClientRow",
       {{"id", "string"},
        {"name", "string"},
        {"currencyCode", "string"},
        {"billableMinutes", "number"},
        {"internalMinutes", "number"},
        {"totalMinutes", "number"},
        {"earnings", "number"},
        {"projects", "ReportProjectRow[]"}}},
      {"TimelineBucket",
       {{"start", "string"},
        {"billableMinutes", "number"},
        {"internalMinutes", "number"},
        {"totalMinutes", "number"},
        {"isWeekend", "boolean"}}},
      {"ReportTimeline",
       {{"granularity", "'day' | 'week' | 'month'"}, {"buckets", "TimelineBucket[]"}, {"averageMinutes", "number"}}},
      {"ReportBudgetRow",
       {{"projectId", "string"},
        {"projectName", "string"},
        {"clientName", "string"},
        {"currencyCode", "string"},
        {"budgetType", "'hours' | 'money'"},
        {"consumed", "number"},
        {"limit", "number"},
        {"fraction", "number"},
        {"paceFraction", "number | null"},
        {"state", "'onTrack' | 'tight' | 'over'"},
        {"runway", "string | null"},
        {"dailyAverage", "number"}}},
      {"AgingTotals",
       {{"currencyCode", "string"}, {"under30", "number"}, {"days30to60", "number"}, {"over60", "number"}}},
      {"OpenItems",
       {{"openMinutes", "number"},
        {"totalsByCurrency", "CurrencyAmount[]"},
        {"oldestDays", "number | null"},
        {"aging", "AgingTotals | null"}}},
      {"OpenClientRow",
       {{"clientId", "string"},
        {"openMinutes", "number"},
        {"currencyCode", "string"},
        {"amount", "number"},
        {"oldestStart", "string"},
        {"under30", "number"},
        {"days30to60", "number"},
        {"over60", "number"}}},
      {"Report",
       {{"query", "ReportQuery"},
        {"range", "DateRange"},
        {"kpis", "ReportKpis"},
        {"previousKpis", "ReportKpis | null"},
        {"clients", "ReportClientRow[]"},
        {"timeline", "ReportTimeline"},
        {"rhythm", "number[][]"},
        {"budgets", "ReportBudgetRow[]"},
        {"openItems", "OpenItems"},
        {"invoicedThisYear", "CurrencyAmount[]"},
        {"openByClient", "OpenClientRow[]"}}},
  };
}

}  // namespace

std::span<const ReportRecordType> report_record_types() {
  static const std::vector<ReportRecordType> types = make_report_record_types();
  return types;
}

std::string report_ts_interfaces() {
  std::string out;
  for (const auto& record : report_record_types()) out += "\n" + json_fields::ts_interface(record.name, record.fields);
  return out;
}

}  // namespace tavo_app::ipc
