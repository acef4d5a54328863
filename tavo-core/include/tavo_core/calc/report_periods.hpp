#pragma once
// Report periods on the user's local calendar, the entries of a range, and everything a
// report needs gathered from the store in one record.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"
#include "tavo_core/records.hpp"

namespace tavo_core::calc::report_periods {

using calendar::Calendar;

enum class Period : std::uint8_t { this_week, last_week, this_month, last_month, this_year, custom, all_time };
enum class ReportGranularity : std::uint8_t { day, week, month };

// "thisWeek", "lastWeek", "thisMonth", "lastMonth", "thisYear", "custom", "allTime".
std::string_view period_text(Period period);
std::optional<Period> parse_period(std::string_view text);
// "day", "week", "month".
std::string_view granularity_text(ReportGranularity granularity);
std::optional<ReportGranularity> parse_granularity(std::string_view text);

struct ReportQuery {
  Period period = Period::this_month;
  std::optional<Date> custom_start;
  std::optional<Date> custom_end;
  std::optional<Date> compare_start;
  std::optional<Date> compare_end;
  std::optional<ReportGranularity> granularity;
  std::optional<std::string> client_id;  // limits the report to one client
};

// [start, end); both absent for all time, both present otherwise.
struct DateRange {
  std::optional<Instant> start;
  std::optional<Instant> end;
  friend bool operator==(const DateRange&, const DateRange&) = default;
};

struct BudgetProject {
  Project project;
  std::vector<TimeEntry> entries;  // all of the project's entries, newest first
};

struct ReportInputs {
  std::vector<TimeEntry> entries;  // the range's entries after the client filter, oldest first
  std::vector<BudgetProject> budget_projects;
  std::vector<TimeEntry> billable_stopped_entries;  // all clients, all time, newest first
  std::optional<std::vector<TimeEntry>> compare_entries;
};

// The range of a preset around now (both bounds, despite the name).
DateRange start_date(Period period, const Calendar& calendar, Instant now);
// The range a preset is compared with; none for custom and all time.
std::optional<DateRange> previous_range(Period period, const Calendar& calendar, Instant now);
// Whole local days from the day of first to the later of the two days.
DateRange report_range_end_exclusive(Instant first, Instant last, const Calendar& calendar);
// The range of a request: custom days, or the preset around now.
DateRange date_range(const ReportQuery& query, const Calendar& calendar, Instant now);

// The store queries a report reads. E is the store's error, passed on unchanged.
template <class E>
class ReportStore {
 public:
  virtual ~ReportStore() = default;
  // Entries whose start lies in [from, to), oldest first.
  virtual Result<std::vector<TimeEntry>, E> entries_between(Instant from, Instant to) const = 0;
  // Every entry, newest start first.
  virtual Result<std::vector<TimeEntry>, E> list_entries() const = 0;
  // Every project, active or not, ordered by name.
  virtual Result<std::vector<Project>, E> list_projects() const = 0;
  // The project's entries starting at or after the bound when given, newest first.
  virtual Result<std::vector<TimeEntry>, E> project_entries(const std::string& project_id,
                                                            std::optional<Instant> since) const = 0;
};

// The steps of the gathering that do not touch the store.
namespace inputs {
// Entries with a start inside the bounds given, oldest first (stable).
std::vector<TimeEntry> within_bounds(std::vector<TimeEntry> all, std::optional<Instant> start,
                                     std::optional<Instant> end);
// The same for any record whose start (an optional instant) `start_of` gives.
template <class Entry, class StartOf>
void keep_within_bounds(std::vector<Entry>& all, std::optional<Instant> start, std::optional<Instant> end,
                        StartOf start_of) {
  std::erase_if(all, [&](const Entry& e) {
    const std::optional<Instant>& at = start_of(e);
    if (!at) return true;
    if (start && *at < *start) return true;
    return end && !(*at < *end);
  });
  std::stable_sort(all.begin(), all.end(), [&](const Entry& a, const Entry& b) { return *start_of(a) < *start_of(b); });
}
// Whether the client filter keeps the entry: its client id equals the given one ignoring
// case; an empty or absent id keeps every entry.
bool of_client(const std::optional<std::string_view>& entry_client_id, const std::optional<std::string>& client_id);
// Keeps the entries of that client.
void keep_client(std::vector<TimeEntry>& entries, const std::optional<std::string>& client_id);
// The custom comparison days when both are given, else the preset's previous range.
std::optional<DateRange> comparison_range(const ReportQuery& query, const Calendar& calendar, Instant now);
// Active projects with a budget type, by name (unnamed first, stable).
std::vector<Project> budget_candidates(std::vector<Project> projects);
// Billable entries that are not running, in the given order.
std::vector<TimeEntry> billable_stopped(std::vector<TimeEntry> entries);
}  // namespace inputs

// The entries of a range, oldest first.
template <class E>
Result<std::vector<TimeEntry>, E> report_entries(const ReportStore<E>& store, std::optional<Instant> start,
                                                 std::optional<Instant> end) {
  if (start && end) return store.entries_between(*start, *end);
  TAVO_ASSIGN_OR_RETURN(auto all, store.list_entries());
  return inputs::within_bounds(std::move(all), start, end);
}

// Everything the report builder needs; the first store error ends the gathering.
template <class E>
Result<ReportInputs, E> gather_report_inputs(const ReportStore<E>& store, const ReportQuery& query,
                                             const DateRange& range, const Calendar& calendar, Instant now) {
  ReportInputs in;
  TAVO_ASSIGN_OR_RETURN(auto entries, report_entries(store, range.start, range.end));
  in.entries = std::move(entries);
  inputs::keep_client(in.entries, query.client_id);

  if (const auto compare = inputs::comparison_range(query, calendar, now)) {
    TAVO_ASSIGN_OR_RETURN(auto compare_entries, report_entries(store, compare->start, compare->end));
    inputs::keep_client(compare_entries, query.client_id);
    in.compare_entries = std::move(compare_entries);
  }

  TAVO_ASSIGN_OR_RETURN(auto projects, store.list_projects());
  for (auto& project : inputs::budget_candidates(std::move(projects))) {
    TAVO_ASSIGN_OR_RETURN(auto project_entries, store.project_entries(project.id, std::nullopt));
    in.budget_projects.push_back(BudgetProject{std::move(project), std::move(project_entries)});
  }

  TAVO_ASSIGN_OR_RETURN(auto all, store.list_entries());
  in.billable_stopped_entries = inputs::billable_stopped(std::move(all));
  return in;
}

void to_json(nlohmann::ordered_json& j, const Period& period);
void to_json(nlohmann::ordered_json& j, const ReportGranularity& granularity);
void to_json(nlohmann::ordered_json& j, const ReportQuery& query);
void to_json(nlohmann::ordered_json& j, const DateRange& range);

}  // namespace tavo_core::calc::report_periods
