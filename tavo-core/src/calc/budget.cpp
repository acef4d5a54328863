#include "tavo_core/calc/budget.hpp"

#include <vector>

#include "calc/ids.hpp"
#include "tavo_core/time.hpp"

namespace tavo_core::calc::budget {
namespace {


constexpr double kAverageWindowSeconds = 14 * 86400.0;
constexpr double kAverageWindowDays = 14.0;

// Billable entries of the project (ids ignoring case) that pass the extra test.
template <class Keep>
std::vector<const TimeEntry*> budget_entries(std::span<const TimeEntry> entries, const Project& project, Keep keep) {
  std::vector<const TimeEntry*> selected;
  for (const auto& e : entries) {
    if (e.billable && e.project_id && ids::equal(*e.project_id, project.id) && keep(e)) selected.push_back(&e);
  }
  return selected;
}

}  // namespace

std::optional<BudgetStatus> project_budget_status(const Project& project, std::span<const TimeEntry> entries,
                                                  Instant now, const calendar::Calendar& cal,
                                                  const earnings::EarningsContext& context) {
  const auto type = budget_type_of(project.budget_type);
  if (!type || !(project.budget_amount > 0)) return std::nullopt;

  BudgetStatus status;
  std::vector<const TimeEntry*> selected;
  // Any text but "monthly", or none, counts as a total budget.
  if (budget_period_of(project.budget_period) == BudgetPeriod::monthly) {
    const auto [month_start, month_end] = calendar::period_bounds(cal, calendar::CalendarUnit::month, now);
    // Captured by name: clang before 16 cannot capture structured bindings.
    selected = budget_entries(entries, project, [start = month_start, end = month_end](const TimeEntry& e) {
      return e.start_time && !(*e.start_time < start) && *e.start_time < end;
    });
    status.pace = static_cast<double>(calendar::to_local(cal, now).date.day()) /
                  static_cast<double>(calendar::local_days_in_month(cal, now));
  } else {
    selected = budget_entries(entries, project, [](const TimeEntry&) { return true; });
  }
  status.consumed = budget_consumption(selected, *type, now, context);
  status.limit = *type == BudgetType::money ? project.budget_amount : project.budget_amount * 60.0;
  return status;
}

double budget_consumption(std::span<const TimeEntry* const> selected, BudgetType type, Instant now,
                          const earnings::EarningsContext& context) {
  double sum = 0;
  for (const TimeEntry* e : selected) {
    sum += type == BudgetType::hours ? static_cast<double>(earnings::entry_minutes(*e, now))
                                     : context.entry_earnings(*e, now);
  }
  return sum;
}

double budget_daily_average(std::span<const TimeEntry> entries, const Project& project, BudgetType type, Instant now,
                            const earnings::EarningsContext& context) {
  const Instant since = add_seconds_f64(now, -kAverageWindowSeconds);  // unchanged (now) when out of range
  const auto selected =
      budget_entries(entries, project, [&](const TimeEntry& e) { return e.start_time && !(*e.start_time < since); });
  return budget_consumption(selected, type, now, context) / kAverageWindowDays;
}

}  // namespace tavo_core::calc::budget
