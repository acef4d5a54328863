#include "tavo_core/calc/report_timeline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "calc/calc_test_support.hpp"

using calc_test::local;
using tavo_core::Instant;
using tavo_core::Client;
using tavo_core::TimeEntry;
using namespace tavo_core::calc::report_timeline;
using tavo_core::calc::earnings::EarningsContext;
using tavo_core::RoundingMode;
using tavo_core::calc::report_periods::DateRange;
using tavo_core::calc::report_periods::Period;
using tavo_core::calc::report_periods::ReportQuery;

namespace {

using calc_test::kBerlin;

EarningsContext timeline_context() {
  Client c;
  c.id = "c";
  return EarningsContext({c}, {}, "EUR", {1, RoundingMode::up});
}

TimeEntry timeline_work(Instant start, std::int32_t minutes, bool billable = true, std::optional<std::string> client = "c") {
  TimeEntry e;
  e.id = "e";
  e.client_id = std::move(client);
  e.start_time = start;
  e.duration = minutes;
  e.billable = billable;
  return e;
}

ReportQuery query(Period p) {
  ReportQuery q;
  q.period = p;
  return q;
}

}  // namespace

TEST(ReportTimeline, WeekBucketsFollowTheFirstWeekday) {
  for (std::uint8_t first : {std::uint8_t{2}, std::uint8_t{1}}) {
    const auto cal = calc_test::calendar("Europe/Berlin", first);
    const Instant now = local(cal, 2024, 3, 13, 12);  // Wednesday
    const auto range = tavo_core::calc::report_periods::start_date(Period::this_week, cal, now);
    const auto t = build_report_timeline(query(Period::this_week), range, {}, timeline_context(), cal, now);
    EXPECT_EQ(t.granularity, tavo_core::calc::report_periods::ReportGranularity::day);
    ASSERT_EQ(t.buckets.size(), 7u);
    EXPECT_EQ(t.buckets[0].start, first == 2 ? local(cal, 2024, 3, 11) : local(cal, 2024, 3, 10));
    for (const auto& b : t.buckets) {
      const unsigned wd = tavo_core::calc::calendar::local_weekday(cal, b.start);
      EXPECT_EQ(b.is_weekend, wd == 1 || wd == 7);
    }
  }
}

TEST(ReportTimeline, YearReportsUseWeeksFromBeforeTheFirstOfJanuary) {
  const Instant now = local(kBerlin, 2025, 6, 1, 12);
  const auto range = tavo_core::calc::report_periods::start_date(Period::this_year, kBerlin, now);
  const auto t = build_report_timeline(query(Period::this_year), range, {}, timeline_context(), kBerlin, now);
  EXPECT_EQ(t.granularity, tavo_core::calc::report_periods::ReportGranularity::week);
  ASSERT_FALSE(t.buckets.empty());
  EXPECT_EQ(t.buckets[0].start, local(kBerlin, 2024, 12, 30));  // the Monday before 1 January 2025
  EXPECT_FALSE(t.buckets[0].is_weekend);
  EXPECT_EQ(t.buckets.size(), 53u);
}

TEST(ReportTimeline, EntriesSplitAcrossMidnightAndHours) {
  const Instant now = local(kBerlin, 2024, 3, 20, 12);
  const std::vector<TimeEntry> entries = {timeline_work(local(kBerlin, 2024, 3, 12, 23, 30), 75),
                                          timeline_work(local(kBerlin, 2024, 3, 14, 23, 59, 40), 1, false),
                                          timeline_work(local(kBerlin, 2024, 3, 12, 10), 30, true, std::nullopt),
                                          timeline_work(local(kBerlin, 2024, 3, 12, 10), 30, true, "deleted")};
  const auto range = tavo_core::calc::report_periods::start_date(Period::this_month, kBerlin, now);
  const auto t = build_report_timeline(query(Period::this_month), range, entries, timeline_context(), kBerlin, now);
  ASSERT_EQ(t.buckets.size(), 31u);
  EXPECT_EQ(t.buckets[11].billable_minutes, 30);  // 12 March
  EXPECT_EQ(t.buckets[12].billable_minutes, 45);
  EXPECT_EQ(t.buckets[13].internal_minutes, 0);  // 20 seconds round to nothing
  EXPECT_EQ(t.buckets[14].internal_minutes, 1);  // 40 seconds round to one minute
  EXPECT_EQ(t.buckets[14].total_minutes, 1);
  EXPECT_EQ(t.average_minutes, 25);  // (30 + 45 + 1) / 3 buckets with time

  const auto rhythm = build_rhythm(entries, timeline_context(), kBerlin, now);
  EXPECT_EQ(rhythm[1][23], 30);  // Tuesday 23:00
  EXPECT_EQ(rhythm[2][0], 45);   // Wednesday 00:00
  EXPECT_EQ(rhythm[3][23], 0);
  EXPECT_EQ(rhythm[4][0], 1);
  EXPECT_EQ(rhythm[1][10], 0);  // entries without a known client count nowhere
}

TEST(ReportTimeline, RunningEntriesCountUpToNow) {
  const Instant now = local(kBerlin, 2024, 3, 20, 12);
  auto running = timeline_work(local(kBerlin, 2024, 3, 20, 11, 50), 0);
  running.is_running = true;
  auto fresh = timeline_work(tavo_core::add_seconds_f64(now, -30), 0);
  fresh.is_running = true;
  EXPECT_FALSE(report_entry_interval(fresh, now));
  const auto span = report_entry_interval(running, now);
  ASSERT_TRUE(span);
  EXPECT_DOUBLE_EQ(tavo_core::seconds_between(span->start, span->end), 600);

  auto edited = timeline_work(local(kBerlin, 2024, 3, 20, 9), 20);
  edited.end_time = local(kBerlin, 2024, 3, 20, 11);  // the duration decides, not the end
  EXPECT_EQ(report_entry_interval(edited, now)->end, local(kBerlin, 2024, 3, 20, 9, 20));
  EXPECT_FALSE(report_entry_interval(timeline_work(now, 0), now));
}

TEST(ReportTimeline, SpringForwardDayLasts23Hours) {
  const Instant now = local(kBerlin, 2024, 4, 10, 12);
  const std::vector<TimeEntry> entries = {timeline_work(local(kBerlin, 2024, 3, 31, 1, 30), 120)};  // 01:30 to 04:30 local
  ReportQuery q = query(Period::custom);
  q.granularity = tavo_core::calc::report_periods::ReportGranularity::day;
  const DateRange march{local(kBerlin, 2024, 3, 31), local(kBerlin, 2024, 4, 1)};
  const auto t = build_report_timeline(q, march, entries, timeline_context(), kBerlin, now);
  ASSERT_EQ(t.buckets.size(), 1u);
  EXPECT_EQ(t.buckets[0].billable_minutes, 120);
  EXPECT_TRUE(t.buckets[0].is_weekend);
  EXPECT_DOUBLE_EQ(tavo_core::seconds_between(march.start.value(), march.end.value()), 23 * 3600);
}

// In Havana the clock jumps from 00:00 to 01:00 on 2024-03-10 (a Sunday): that day's bucket
// starts at 01:00, every other one at its local midnight.
TEST(ReportTimeline, BucketsStartAtTheirOwnLocalMidnightWhereTheClockJumpsAtMidnight) {
  using tavo_core::calc::report_periods::ReportGranularity;
  namespace calendar = tavo_core::calc::calendar;
  const auto havana = calc_test::calendar("America/Havana", 1);
  const Instant now = local(havana, 2024, 4, 10, 12);
  const DateRange march{local(havana, 2024, 3, 1), local(havana, 2024, 4, 1)};
  struct Case {
    ReportGranularity granularity;
    std::size_t buckets;
  };
  for (const Case c : {Case{ReportGranularity::day, 31}, Case{ReportGranularity::week, 6}}) {
    ReportQuery q = query(Period::custom);
    q.granularity = c.granularity;
    const auto t = build_report_timeline(q, march, {}, timeline_context(), havana, now);
    ASSERT_EQ(t.buckets.size(), c.buckets);
    for (const auto& b : t.buckets) {
      const auto reading = calendar::to_local(havana, b.start);
      const bool gap_day = reading.date == *tavo_core::Date::from_ymd(2024, 3, 10);
      EXPECT_EQ(reading.seconds_of_day, gap_day ? 3600u : 0u)
          << reading.date.month() << "-" << reading.date.day() << " " << static_cast<int>(c.granularity);
    }
  }
}

TEST(ReportTimeline, AverageIgnoresEmptyBuckets) {
  std::vector<TimelineBucket> buckets(4);
  buckets[1].total_minutes = 30;
  buckets[3].total_minutes = 61;
  EXPECT_EQ(bucket_average_minutes(buckets), 46);
  EXPECT_EQ(bucket_average_minutes({}), 0);
}

TEST(ReportTimeline, AllTimeStartsAtTheFirstKnownClientsEntry) {
  const Instant now = local(kBerlin, 2024, 3, 20, 12);
  const std::vector<TimeEntry> orphans = {timeline_work(local(kBerlin, 2020, 1, 1), 30, true, std::nullopt)};
  const auto none = build_report_timeline(query(Period::all_time), DateRange{}, orphans, timeline_context(), kBerlin, now);
  EXPECT_TRUE(none.buckets.empty());
  EXPECT_EQ(none.average_minutes, 0);
  EXPECT_EQ(none.granularity, tavo_core::calc::report_periods::ReportGranularity::month);

  const std::vector<TimeEntry> entries = {timeline_work(local(kBerlin, 2020, 1, 1), 30, true, std::nullopt),
                                          timeline_work(local(kBerlin, 2023, 11, 15), 30)};
  const auto t = build_report_timeline(query(Period::all_time), DateRange{}, entries, timeline_context(), kBerlin, now);
  ASSERT_EQ(t.buckets.size(), 5u);  // November 2023 to March 2024
  EXPECT_EQ(t.buckets[0].start, local(kBerlin, 2023, 11, 1));
  EXPECT_EQ(t.buckets[0].billable_minutes, 30);

  ReportQuery daily = query(Period::all_time);
  daily.granularity = tavo_core::calc::report_periods::ReportGranularity::day;
  const std::vector<TimeEntry> long_ago = {timeline_work(local(kBerlin, 2015, 1, 1), 30)};
  EXPECT_EQ(build_report_timeline(daily, DateRange{}, long_ago, timeline_context(), kBerlin, now).buckets.size(), kMaxBuckets);
}

TEST(ReportTimeline, BucketMinutesRoundHalvesAwayAndMarkWeekendDays) {
  using tavo_core::calc::report_periods::ReportGranularity;
  // Friday, Saturday and Sunday 14 to 16 March 2025; the lists start one bucket earlier.
  const std::vector<Instant> starts = {local(kBerlin, 2025, 3, 14), local(kBerlin, 2025, 3, 15),
                                       local(kBerlin, 2025, 3, 16)};
  const std::vector<double> billable = {999, 89, 90, -90};
  const std::vector<double> internal = {999, std::nan(""), 1e30, 29.9};
  const auto days = timeline_bucket_minutes(starts, 1, billable, internal, ReportGranularity::day, kBerlin);
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0].billable_minutes, 1);  // 89 s
  EXPECT_EQ(days[1].billable_minutes, 2);  // 90 s: 1.5 rounds away from zero
  EXPECT_EQ(days[2].billable_minutes, -2);
  EXPECT_EQ(days[0].internal_minutes, 0);  // not a number
  EXPECT_EQ(days[1].internal_minutes, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(days[1].total_minutes, std::numeric_limits<std::int64_t>::max());  // saturates, no overflow
  EXPECT_EQ(days[2].internal_minutes, 0);
  EXPECT_EQ(days[1].start, starts[1]);
  EXPECT_FALSE(days[0].is_weekend);
  EXPECT_TRUE(days[1].is_weekend);
  EXPECT_TRUE(days[2].is_weekend);
  for (auto granularity : {ReportGranularity::week, ReportGranularity::month}) {
    for (const auto& b : timeline_bucket_minutes(starts, 1, billable, internal, granularity, kBerlin)) {
      EXPECT_FALSE(b.is_weekend);
    }
  }
}
