#include "tavo_core/calc/timesheet.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "calc/calc_test_support.hpp"

using calc_test::local;
using tavo_core::Instant;
using tavo_core::Client;
using tavo_core::TimeEntry;
using namespace tavo_core::calc::timesheet;
using tavo_core::calc::earnings::EarningsContext;
using tavo_core::RoundingMode;

namespace {

using calc_test::kBerlin;
const Instant kTimesheetNow = local(kBerlin, 2024, 6, 15, 12);
const tavo_core::calc::Translate kTimesheetTranslate = [](std::string_view key) {
  return key == "client.unknown" ? std::string("Unknown Client") : std::string(key);
};

EarningsContext timesheet_context() {
  Client named;
  named.id = "acme";
  named.name = "Acme";
  named.hourly_rate = 60;
  Client anonymous;
  anonymous.id = "anon";
  anonymous.currency_code = "CHF";
  return EarningsContext({named, anonymous}, {}, "EUR", {1, RoundingMode::up});
}

TimeEntry timesheet_work(std::string id, std::string client, Instant start, std::int32_t minutes, bool billable = true,
               std::optional<std::string> description = std::nullopt) {
  TimeEntry e;
  e.id = std::move(id);
  e.client_id = std::move(client);
  e.start_time = start;
  e.duration = minutes;
  e.billable = billable;
  e.entry_description = std::move(description);
  return e;
}

}  // namespace

TEST(Timesheet, ListsTheClientsStoppedEntriesOldestFirst) {
  auto running = timesheet_work("run", "acme", local(kBerlin, 2024, 6, 1, 8), 0);
  running.is_running = true;
  const std::vector<TimeEntry> entries = {
      timesheet_work("b", "ACME", local(kBerlin, 2024, 6, 10, 9), 30, true, "Design"),
      timesheet_work("a", "acme", local(kBerlin, 2024, 6, 3, 9), 60, false, ""),
      timesheet_work("other", "anon", local(kBerlin, 2024, 6, 4, 9), 60),
      running,
  };
  const auto start = local(kBerlin, 2024, 6, 1);
  const auto end = local(kBerlin, 2024, 7, 1);
  const auto sheet = timesheet_for_client("Acme", start, end, entries, timesheet_context(), kBerlin, kTimesheetTranslate, kTimesheetNow);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->client_name, "Acme");
  EXPECT_EQ(sheet->client_currency, "EUR");
  EXPECT_EQ(sheet->default_currency, "EUR");
  ASSERT_EQ(sheet->rows.size(), 2u);
  EXPECT_EQ(sheet->rows[0].description, "\u2014");
  EXPECT_EQ(sheet->rows[0].minutes, 60);
  EXPECT_EQ(sheet->rows[0].earnings, 0);
  EXPECT_FALSE(sheet->rows[0].billable);
  EXPECT_EQ(sheet->rows[0].start.date, *tavo_core::Date::from_ymd(2024, 6, 3));
  EXPECT_EQ(sheet->rows[0].start.seconds_of_day, 9u * 3600);  // local time
  EXPECT_EQ(sheet->rows[1].description, "Design");
  EXPECT_DOUBLE_EQ(sheet->rows[1].earnings, 30);
  EXPECT_EQ(sheet->total_minutes, 90);
  EXPECT_EQ(sheet->billable_minutes, 30);
  EXPECT_DOUBLE_EQ(sheet->total_earnings, 30);
  EXPECT_EQ(sheet->start.date, *tavo_core::Date::from_ymd(2024, 6, 1));
  EXPECT_EQ(sheet->start.seconds_of_day, 0u);
  ASSERT_TRUE(sheet->end);
  EXPECT_EQ(sheet->end->date, *tavo_core::Date::from_ymd(2024, 7, 1));
}

TEST(Timesheet, AllTimeStartsAtTheFirstEntryOrToday) {
  auto running = timesheet_work("run", "acme", local(kBerlin, 2024, 2, 1, 8), 0);
  running.is_running = true;
  const std::vector<TimeEntry> entries = {timesheet_work("a", "acme", local(kBerlin, 2024, 3, 3, 9), 60), running};
  const auto sheet = timesheet_for_client("acme", std::nullopt, std::nullopt, entries, timesheet_context(), kBerlin, kTimesheetTranslate, kTimesheetNow);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->start.date, *tavo_core::Date::from_ymd(2024, 2, 1));  // the running entry's start
  EXPECT_EQ(sheet->rows.size(), 1u);
  EXPECT_FALSE(sheet->end);

  const auto empty = timesheet_for_client("anon", std::nullopt, std::nullopt, {}, timesheet_context(), kBerlin, kTimesheetTranslate, kTimesheetNow);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->client_name, "Unknown Client");
  EXPECT_EQ(empty->client_currency, "CHF");
  EXPECT_EQ(empty->start.date, *tavo_core::Date::from_ymd(2024, 6, 15));
  EXPECT_EQ(empty->start.seconds_of_day, 0u);
  EXPECT_TRUE(empty->rows.empty());

  EXPECT_FALSE(timesheet_for_client("nobody", std::nullopt, std::nullopt, entries, timesheet_context(), kBerlin, kTimesheetTranslate, kTimesheetNow));
}
