#include "tavo_core/calc/report_periods.hpp"

#include <algorithm>
#include <array>

#include "calc/ids.hpp"
#include "calc/json_values.hpp"
#include "tavo_core/enum_count.hpp"

namespace tavo_core::calc::report_periods {
namespace {

using calendar::CalendarUnit;

constexpr std::array<std::string_view, 7> kPeriodTexts = {"thisWeek", "lastWeek", "thisMonth", "lastMonth",
                                                         "thisYear", "custom",   "allTime"};
constexpr std::array<std::string_view, 3> kGranularityTexts = {"day", "week", "month"};
static_assert(one_entry_per_value<Period>(kPeriodTexts));
static_assert(one_entry_per_value<ReportGranularity>(kGranularityTexts));

DateRange bounds_of(const Calendar& cal, CalendarUnit unit, Instant t) {
  const auto [start, end] = calendar::period_bounds(cal, unit, t);
  return DateRange{start, end};
}

// The unit's period around now moved back by `back` units.
DateRange moved_back(const Calendar& cal, CalendarUnit unit, std::int32_t back, Instant now) {
  return bounds_of(cal, unit, calendar::add_in_zone(cal, unit, -back, now));
}

// The year around the instant: its 1 January, and the next 1 January.
DateRange year_of(const Calendar& cal, Instant t) {
  return bounds_of(cal, CalendarUnit::year, t);
}

Instant local_midnight(const Calendar& cal, Date day) { return calendar::local_to_utc(cal, calendar::LocalDateTime{day, 0, 0}); }

}  // namespace

std::string_view period_text(Period period) { return kPeriodTexts[static_cast<std::size_t>(period)]; }

std::optional<Period> parse_period(std::string_view text) {
  for (std::size_t i = 0; i < kPeriodTexts.size(); ++i) {
    if (kPeriodTexts[i] == text) return static_cast<Period>(i);
  }
  return std::nullopt;
}

std::string_view granularity_text(ReportGranularity granularity) {
  return kGranularityTexts[static_cast<std::size_t>(granularity)];
}

std::optional<ReportGranularity> parse_granularity(std::string_view text) {
  for (std::size_t i = 0; i < kGranularityTexts.size(); ++i) {
    if (kGranularityTexts[i] == text) return static_cast<ReportGranularity>(i);
  }
  return std::nullopt;
}

DateRange start_date(Period period, const Calendar& cal, Instant now) {
  switch (period) {
    case Period::this_week:
      return bounds_of(cal, CalendarUnit::week, now);
    case Period::last_week:
      return moved_back(cal, CalendarUnit::week, 1, now);
    case Period::this_month:
    case Period::custom:
      return bounds_of(cal, CalendarUnit::month, now);
    case Period::last_month:
      return moved_back(cal, CalendarUnit::month, 1, now);
    case Period::this_year:
      return year_of(cal, now);
    case Period::all_time:
      return DateRange{};
  }
  return DateRange{};
}

std::optional<DateRange> previous_range(Period period, const Calendar& cal, Instant now) {
  switch (period) {
    case Period::this_week:
      return moved_back(cal, CalendarUnit::week, 1, now);
    case Period::last_week:
      return moved_back(cal, CalendarUnit::week, 2, now);
    case Period::this_month:
      return moved_back(cal, CalendarUnit::month, 1, now);
    case Period::last_month:
      return moved_back(cal, CalendarUnit::month, 2, now);
    case Period::this_year:
      return year_of(cal, calendar::add_in_zone(cal, CalendarUnit::year, -1, now));
    case Period::custom:
    case Period::all_time:
      return std::nullopt;
  }
  return std::nullopt;
}

DateRange report_range_end_exclusive(Instant first, Instant last, const Calendar& cal) {
  const Instant start = calendar::local_day_start(cal, first);
  const Instant later = std::max(start, calendar::local_day_start(cal, last));
  // The local start of the next day, not the last day's start plus one day: where the clock
  // jumps at midnight the two differ.
  return DateRange{start, calendar::period_bounds(cal, CalendarUnit::day, later).end};
}

DateRange date_range(const ReportQuery& query, const Calendar& cal, Instant now) {
  if (query.period != Period::custom) return start_date(query.period, cal, now);
  const Date first = query.custom_start.value_or(calendar::to_local(cal, now).date);
  const Date last = query.custom_end.value_or(first);
  return report_range_end_exclusive(local_midnight(cal, first), local_midnight(cal, last), cal);
}

namespace inputs {

std::vector<TimeEntry> within_bounds(std::vector<TimeEntry> all, std::optional<Instant> start,
                                     std::optional<Instant> end) {
  keep_within_bounds(all, start, end, [](const TimeEntry& e) -> const std::optional<Instant>& { return e.start_time; });
  return all;
}

bool of_client(const std::optional<std::string_view>& entry_client_id, const std::optional<std::string>& client_id) {
  if (!client_id || client_id->empty()) return true;
  return entry_client_id && ids::equal(*entry_client_id, *client_id);
}

void keep_client(std::vector<TimeEntry>& entries, const std::optional<std::string>& client_id) {
  if (!client_id || client_id->empty()) return;
  std::erase_if(entries, [&](const TimeEntry& e) {
    return !of_client(e.client_id ? std::optional<std::string_view>(*e.client_id) : std::nullopt, client_id);
  });
}

std::optional<DateRange> comparison_range(const ReportQuery& query, const Calendar& cal, Instant now) {
  if (query.period != Period::custom) return previous_range(query.period, cal, now);
  if (!query.compare_start || !query.compare_end) return std::nullopt;
  return report_range_end_exclusive(local_midnight(cal, *query.compare_start), local_midnight(cal, *query.compare_end),
                                    cal);
}

std::vector<Project> budget_candidates(std::vector<Project> projects) {
  std::erase_if(projects, [](const Project& p) {
    return !p.is_active || !p.budget_type || (*p.budget_type != "hours" && *p.budget_type != "money");
  });
  std::stable_sort(projects.begin(), projects.end(), [](const Project& a, const Project& b) {
    if (!a.name || !b.name) return !a.name && b.name;
    return *a.name < *b.name;
  });
  return projects;
}

std::vector<TimeEntry> billable_stopped(std::vector<TimeEntry> entries) {
  std::erase_if(entries, [](const TimeEntry& e) { return !e.billable || e.is_running; });
  return entries;
}

}  // namespace inputs

void to_json(nlohmann::ordered_json& j, const Period& period) { j = std::string(period_text(period)); }

void to_json(nlohmann::ordered_json& j, const ReportGranularity& granularity) {
  j = std::string(granularity_text(granularity));
}

void to_json(nlohmann::ordered_json& j, const ReportQuery& q) {
  j = nlohmann::ordered_json::object();
  j["period"] = q.period;
  j["customStart"] = json_values::date(q.custom_start);
  j["customEnd"] = json_values::date(q.custom_end);
  j["compareStart"] = json_values::date(q.compare_start);
  j["compareEnd"] = json_values::date(q.compare_end);
  j["granularity"] = json_values::optional(q.granularity);
  j["clientId"] = json_values::optional(q.client_id);
}

void to_json(nlohmann::ordered_json& j, const DateRange& range) {
  j = nlohmann::ordered_json::object();
  j["start"] = json_values::instant(range.start);
  j["end"] = json_values::instant(range.end);
}

}  // namespace tavo_core::calc::report_periods
