#pragma once
// How much of a project's budget of hours or money is used, how far the month has gone,
// and how fast the project has been consuming over the last two weeks.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"

namespace tavo_core::calc::budget {

struct BudgetStatus {
  std::optional<double> pace;  // share of the month gone; monthly budgets only
  double consumed = 0;         // minutes for an hours budget, money otherwise
  double limit = 0;
};

// None when the project has no budget type or a non-positive amount. The entries are all
// of the project's, in any order.
std::optional<BudgetStatus> project_budget_status(const tavo_core::Project& project,
                                                  std::span<const tavo_core::TimeEntry> entries, Instant now,
                                                  const calendar::Calendar& calendar,
                                                  const earnings::EarningsContext& context);

// Unrounded minutes (hours) or earnings (money) of the selected entries.
double budget_consumption(std::span<const tavo_core::TimeEntry* const> selected, BudgetType type, Instant now,
                          const earnings::EarningsContext& context);

// Consumption per day over the 14 days (of elapsed time) before now.
double budget_daily_average(std::span<const tavo_core::TimeEntry> entries, const tavo_core::Project& project,
                            BudgetType type, Instant now, const earnings::EarningsContext& context);

}  // namespace tavo_core::calc::budget
