#include "tavo_core/calc/budget.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "calc/calc_test_support.hpp"
#include "tavo_core/time.hpp"

using calc_test::local;
using tavo_core::Instant;
using tavo_core::Client;
using tavo_core::Project;
using tavo_core::TimeEntry;
using namespace tavo_core::calc::budget;
using tavo_core::calc::earnings::EarningsContext;
using tavo_core::RoundingMode;
using tavo_core::BudgetType;

namespace {

using calc_test::kBerlin;

Project budget_project(const char* type, double amount, std::optional<std::string> period) {
  Project p;
  p.id = "proj-1";
  p.client_id = "c";
  p.budget_type = type;
  p.budget_amount = amount;
  p.budget_period = std::move(period);
  return p;
}

TimeEntry work(Instant start, std::int32_t minutes, bool billable = true, std::string project = "proj-1") {
  TimeEntry e;
  e.id = "e";
  e.client_id = "c";
  e.project_id = std::move(project);
  e.start_time = start;
  e.duration = minutes;
  e.billable = billable;
  return e;
}

EarningsContext context(std::int32_t increment = 0) {
  Client c;
  c.id = "c";
  c.hourly_rate = 60;
  c.rounding_increment_minutes = increment;
  c.rounding_mode = "up";
  return EarningsContext({c}, {}, "EUR", {1, RoundingMode::up});
}

}  // namespace

TEST(Budget, MonthlyHoursCountBillableTimeOfTheMonth) {
  const Instant now = local(kBerlin, 2024, 4, 15, 12);
  const std::vector<TimeEntry> entries = {
      work(local(kBerlin, 2024, 4, 2, 9), 120), work(local(kBerlin, 2024, 4, 3, 9), 90),
      work(local(kBerlin, 2024, 4, 4, 9), 30, true, "PROJ-1"), work(local(kBerlin, 2024, 4, 5, 9), 60, false),
      work(local(kBerlin, 2024, 3, 31, 23, 30), 45),  // last month, local time
      work(local(kBerlin, 2024, 4, 5, 9), 600, true, "other")};
  const auto monthly = project_budget_status(budget_project("hours", 10, "monthly"), entries, now, kBerlin, context());
  ASSERT_TRUE(monthly);
  EXPECT_DOUBLE_EQ(monthly->consumed, 240);
  EXPECT_DOUBLE_EQ(monthly->limit, 600);
  ASSERT_TRUE(monthly->pace);
  EXPECT_DOUBLE_EQ(*monthly->pace, 0.5);

  const auto total = project_budget_status(budget_project("hours", 10, "total"), entries, now, kBerlin, context());
  ASSERT_TRUE(total);
  EXPECT_DOUBLE_EQ(total->consumed, 285);
  EXPECT_FALSE(total->pace);
  const auto no_period = project_budget_status(budget_project("hours", 10, std::nullopt), entries, now, kBerlin, context());
  ASSERT_TRUE(no_period);
  EXPECT_DOUBLE_EQ(no_period->consumed, 285);
  EXPECT_FALSE(no_period->pace);
}

TEST(Budget, NoBudgetWithoutTypeOrAmount) {
  const Instant now = local(kBerlin, 2024, 4, 15, 12);
  EXPECT_FALSE(project_budget_status(budget_project("Hours", 10, "total"), {}, now, kBerlin, context()));
  EXPECT_FALSE(project_budget_status(budget_project("money", 0, "total"), {}, now, kBerlin, context()));
  EXPECT_FALSE(project_budget_status(budget_project("money", -5, "total"), {}, now, kBerlin, context()));
  auto none = budget_project("money", 5, "total");
  none.budget_type.reset();
  EXPECT_FALSE(project_budget_status(none, {}, now, kBerlin, context()));
}

TEST(Budget, MoneyUsesFrozenAmountsAndRunningTime) {
  const Instant now = local(kBerlin, 2024, 4, 15, 12);
  auto invoiced = work(local(kBerlin, 2024, 4, 1, 9), 60);
  invoiced.frozen_earnings = 500;
  invoiced.zg_invoice_ref = "INV-9";
  auto running = work(local(kBerlin, 2024, 4, 15, 11, 50), 0);
  running.is_running = true;  // 10 minutes, billed as 15 at 60 per hour
  const std::vector<TimeEntry> entries = {invoiced, running};
  const auto status = project_budget_status(budget_project("money", 1000, "monthly"), entries, now, kBerlin, context(15));
  ASSERT_TRUE(status);
  EXPECT_DOUBLE_EQ(status->consumed, 515);
  EXPECT_DOUBLE_EQ(status->limit, 1000);
}

TEST(Budget, PaceRunsFromFirstToLastDay) {
  const auto pace_on = [](unsigned day) {
    return *project_budget_status(budget_project("hours", 1, "monthly"), {}, local(kBerlin, 2024, 5, day, 8), kBerlin,
                                  context())
                ->pace;
  };
  EXPECT_DOUBLE_EQ(pace_on(1), 1.0 / 31);
  EXPECT_DOUBLE_EQ(pace_on(31), 1.0);
}

TEST(Budget, DailyAverageOverTwoWeeks) {
  const Instant now = local(kBerlin, 2024, 4, 15, 12);
  const Project p = budget_project("hours", 10, "total");
  const auto fourteen_days_back = tavo_core::add_seconds_f64(now, -14 * 86400.0);
  const std::vector<TimeEntry> entries = {work(fourteen_days_back, 70),
                                          work(tavo_core::add_seconds_f64(fourteen_days_back, -1), 500),
                                          work(local(kBerlin, 2024, 4, 20), 70),  // later than now still counts
                                          work(local(kBerlin, 2024, 4, 10), 70, false)};
  EXPECT_DOUBLE_EQ(budget_daily_average(entries, p, BudgetType::hours, now, context()), 10);
  const std::vector<TimeEntry> old = {work(local(kBerlin, 2024, 3, 1), 500)};
  EXPECT_DOUBLE_EQ(budget_daily_average(old, p, BudgetType::hours, now, context()), 0);
}
