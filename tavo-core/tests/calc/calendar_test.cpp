#include "tavo_core/calc/calendar.hpp"

#include "calc/footer_rule.hpp"
#include "tavo_testing/time.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using tavo_core::Instant;
using namespace tavo_core::calc::calendar;

namespace {

using tavo_testing::utc;

LocalDateTime local(std::int32_t y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s = 0) {
  return *LocalDateTime::from_civil(y, mo, d, h, mi, s);
}

Calendar zone(const char* name, std::uint8_t first_weekday = 2) { return tavo_testing::calendar(name, first_weekday); }

std::string text(const Instant& i) { return tavo_core::format_db_timestamp(i); }

std::string text(const LocalDateTime& l) {
  return tavo_core::format_db_timestamp(*Instant::from_parts(l.date, l.seconds_of_day, l.nanos));
}

}  // namespace

// Each UTC instant next to the wall-clock reading that zdump (tzcode 2025b, the OS tz
// database) gives for it: one second before and at each change.
TEST(Calendar, LocalReadingsAroundClockChangesMatchTheTzDatabase) {
  struct Case {
    const char* zone;
    Instant at;
    LocalDateTime reading;
  };
  const Case cases[] = {
      {"Europe/Berlin", utc(2024, 3, 31, 0, 59, 59), local(2024, 3, 31, 1, 59, 59)},
      {"Europe/Berlin", utc(2024, 3, 31, 1, 0, 0), local(2024, 3, 31, 3, 0, 0)},
      {"Europe/Berlin", utc(2024, 10, 27, 0, 59, 59), local(2024, 10, 27, 2, 59, 59)},
      {"Europe/Berlin", utc(2024, 10, 27, 1, 0, 0), local(2024, 10, 27, 2, 0, 0)},
      {"America/New_York", utc(2024, 3, 10, 6, 59, 59), local(2024, 3, 10, 1, 59, 59)},
      {"America/New_York", utc(2024, 3, 10, 7, 0, 0), local(2024, 3, 10, 3, 0, 0)},
      {"America/New_York", utc(2024, 11, 3, 5, 59, 59), local(2024, 11, 3, 1, 59, 59)},
      {"America/New_York", utc(2024, 11, 3, 6, 0, 0), local(2024, 11, 3, 1, 0, 0)},
      {"Australia/Sydney", utc(2024, 4, 6, 15, 59, 59), local(2024, 4, 7, 2, 59, 59)},
      {"Australia/Sydney", utc(2024, 4, 6, 16, 0, 0), local(2024, 4, 7, 2, 0, 0)},
      {"Australia/Sydney", utc(2024, 10, 5, 15, 59, 59), local(2024, 10, 6, 1, 59, 59)},
      {"Australia/Sydney", utc(2024, 10, 5, 16, 0, 0), local(2024, 10, 6, 3, 0, 0)},
      {"Australia/Lord_Howe", utc(2024, 4, 6, 14, 59, 59), local(2024, 4, 7, 1, 59, 59)},
      {"Australia/Lord_Howe", utc(2024, 4, 6, 15, 0, 0), local(2024, 4, 7, 1, 30, 0)},
      {"Australia/Lord_Howe", utc(2024, 10, 5, 15, 29, 59), local(2024, 10, 6, 1, 59, 59)},
      {"Australia/Lord_Howe", utc(2024, 10, 5, 15, 30, 0), local(2024, 10, 6, 2, 30, 0)},
      {"Pacific/Apia", utc(2011, 12, 30, 9, 59, 59), local(2011, 12, 29, 23, 59, 59)},
      {"Pacific/Apia", utc(2011, 12, 30, 10, 0, 0), local(2011, 12, 31, 0, 0, 0)},
      {"America/Sao_Paulo", utc(2018, 11, 4, 2, 59, 59), local(2018, 11, 3, 23, 59, 59)},
      {"America/Sao_Paulo", utc(2018, 11, 4, 3, 0, 0), local(2018, 11, 4, 1, 0, 0)},
      {"Asia/Kolkata", utc(2024, 6, 1, 4, 30, 0), local(2024, 6, 1, 10, 0, 0)},
      {"UTC", utc(2024, 6, 1, 4, 30, 0), local(2024, 6, 1, 4, 30, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(to_local(zone(c.zone), c.at)), text(c.reading)) << c.zone << " " << text(c.at);
  }
}

TEST(Calendar, WallClockToUtcTakesTheEarlierRepeatAndShiftsSkippedTimes) {
  struct Case {
    const char* zone;
    LocalDateTime reading;
    Instant expected;
  };
  const Case cases[] = {
      // Unique readings on either side of the changes.
      {"Europe/Berlin", local(2024, 3, 31, 1, 59, 59), utc(2024, 3, 31, 0, 59, 59)},
      {"Europe/Berlin", local(2024, 3, 31, 3, 0, 0), utc(2024, 3, 31, 1, 0, 0)},
      {"Asia/Kolkata", local(2024, 6, 1, 10, 0, 0), utc(2024, 6, 1, 4, 30, 0)},
      // Skipped: the offset from before the change, so the result lies after it by the gap.
      {"Europe/Berlin", local(2024, 3, 31, 2, 30, 0), utc(2024, 3, 31, 1, 30, 0)},
      {"America/New_York", local(2024, 3, 10, 2, 30, 0), utc(2024, 3, 10, 7, 30, 0)},
      {"Australia/Sydney", local(2024, 10, 6, 2, 30, 0), utc(2024, 10, 5, 16, 30, 0)},
      {"Australia/Lord_Howe", local(2024, 10, 6, 2, 15, 0), utc(2024, 10, 5, 15, 45, 0)},
      {"America/Sao_Paulo", local(2018, 11, 4, 0, 0, 0), utc(2018, 11, 4, 3, 0, 0)},
      {"Pacific/Apia", local(2011, 12, 30, 12, 0, 0), utc(2011, 12, 30, 22, 0, 0)},  // a whole day skipped
      // Repeated: the earlier of the two instants.
      {"Europe/Berlin", local(2024, 10, 27, 2, 30, 0), utc(2024, 10, 27, 0, 30, 0)},
      {"America/New_York", local(2024, 11, 3, 1, 30, 0), utc(2024, 11, 3, 5, 30, 0)},
      {"Australia/Sydney", local(2024, 4, 7, 2, 30, 0), utc(2024, 4, 6, 15, 30, 0)},
      {"Australia/Lord_Howe", local(2024, 4, 7, 1, 45, 0), utc(2024, 4, 6, 14, 45, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(local_to_utc(zone(c.zone), c.reading)), text(c.expected)) << c.zone << " " << text(c.reading);
  }
}

TEST(Calendar, PeriodBoundsFollowLocalMidnightsAndTheFirstWeekday) {
  struct Case {
    const char* zone;
    std::uint8_t first_weekday;
    CalendarUnit unit;
    Instant at;
    Instant start, end;
  };
  const auto day = CalendarUnit::day, week = CalendarUnit::week, month = CalendarUnit::month;
  const Case cases[] = {
      // 23- and 25-hour days.
      {"Europe/Berlin", 2, day, utc(2024, 3, 31, 12, 0), utc(2024, 3, 30, 23, 0), utc(2024, 3, 31, 22, 0)},
      {"Europe/Berlin", 2, day, utc(2024, 10, 27, 12, 0), utc(2024, 10, 26, 22, 0), utc(2024, 10, 27, 23, 0)},
      // The local day starts at the first instant of the local date.
      {"Europe/Berlin", 2, day, utc(2024, 3, 10, 23, 30), utc(2024, 3, 10, 23, 0), utc(2024, 3, 11, 23, 0)},
      // Midnight skipped: the day starts at 01:00; a skipped day ends the day before it.
      {"America/Sao_Paulo", 2, day, utc(2018, 11, 4, 12, 0), utc(2018, 11, 4, 3, 0), utc(2018, 11, 5, 2, 0)},
      {"Pacific/Apia", 2, day, utc(2011, 12, 29, 12, 0), utc(2011, 12, 29, 10, 0), utc(2011, 12, 30, 10, 0)},
      // Sunday 10 March 2024 with each first weekday.
      {"Europe/Berlin", 2, week, utc(2024, 3, 10, 12, 0), utc(2024, 3, 3, 23, 0), utc(2024, 3, 10, 23, 0)},
      {"Europe/Berlin", 1, week, utc(2024, 3, 10, 12, 0), utc(2024, 3, 9, 23, 0), utc(2024, 3, 16, 23, 0)},
      {"Europe/Berlin", 7, week, utc(2024, 3, 10, 12, 0), utc(2024, 3, 8, 23, 0), utc(2024, 3, 15, 23, 0)},
      {"Europe/Berlin", 0, week, utc(2024, 3, 10, 12, 0), utc(2024, 3, 9, 23, 0), utc(2024, 3, 16, 23, 0)},
      // A week across the spring change is 167 hours long.
      {"Europe/Berlin", 2, week, utc(2024, 3, 27, 12, 0), utc(2024, 3, 24, 23, 0), utc(2024, 3, 31, 22, 0)},
      {"Europe/Berlin", 2, month, utc(2024, 1, 31, 14, 0), utc(2023, 12, 31, 23, 0), utc(2024, 1, 31, 23, 0)},
      {"Europe/Berlin", 2, month, utc(2024, 3, 15, 0, 0), utc(2024, 2, 29, 23, 0), utc(2024, 3, 31, 22, 0)},
      {"Europe/Berlin", 2, CalendarUnit::year, utc(2024, 7, 1, 0, 0), utc(2023, 12, 31, 23, 0),
       utc(2024, 12, 31, 23, 0)},
      {"Australia/Sydney", 1, CalendarUnit::year, utc(2024, 12, 31, 14, 0), utc(2024, 12, 31, 13, 0),
       utc(2025, 12, 31, 13, 0)},
      // Hours: the local hour, also under a half-hour offset.
      {"Asia/Kolkata", 2, CalendarUnit::hour, utc(2024, 6, 1, 4, 45), utc(2024, 6, 1, 4, 30), utc(2024, 6, 1, 5, 30)},
      {"Europe/Berlin", 2, CalendarUnit::hour, utc(2024, 10, 27, 0, 45), utc(2024, 10, 27, 0, 0),
       utc(2024, 10, 27, 1, 0)},
  };
  for (const auto& c : cases) {
    const auto cal = zone(c.zone, c.first_weekday);
    const auto bounds = period_bounds(cal, c.unit, c.at);
    EXPECT_EQ(text(bounds.start), text(c.start)) << c.zone << " unit " << int(c.unit) << " " << text(c.at);
    EXPECT_EQ(text(bounds.end), text(c.end)) << c.zone << " unit " << int(c.unit) << " " << text(c.at);
  }
}

TEST(Calendar, AddingUnitsKeepsTheLocalTimeOfDayExceptForHours) {
  struct Case {
    const char* zone;
    CalendarUnit unit;
    std::int32_t amount;
    Instant from, expected;
  };
  const auto berlin = "Europe/Berlin";
  const std::int32_t max = std::numeric_limits<std::int32_t>::max();
  const Case cases[] = {
      // 31 January 10:00 local + 1 month = 29 February 10:00 local.
      {berlin, CalendarUnit::month, 1, utc(2024, 1, 31, 9, 0), utc(2024, 2, 29, 9, 0)},
      // 29 February 2024 - 1 year = 28 February 2023, same local time.
      {berlin, CalendarUnit::year, -1, utc(2024, 2, 29, 9, 0), utc(2023, 2, 28, 9, 0)},
      // Across the spring change: a day keeps 12:00 local, 24 hours end at 13:00 local.
      {berlin, CalendarUnit::day, 1, utc(2024, 3, 30, 11, 0), utc(2024, 3, 31, 10, 0)},
      {berlin, CalendarUnit::hour, 24, utc(2024, 3, 30, 11, 0), utc(2024, 3, 31, 11, 0)},
      {berlin, CalendarUnit::week, -1, utc(2024, 4, 3, 10, 0), utc(2024, 3, 27, 11, 0)},
      // Landing in the skipped hour or the repeated hour.
      {berlin, CalendarUnit::day, 1, utc(2024, 3, 30, 1, 30), utc(2024, 3, 31, 1, 30)},
      {berlin, CalendarUnit::day, -1, utc(2024, 10, 28, 1, 30), utc(2024, 10, 27, 0, 30)},
      {berlin, CalendarUnit::day, 0, utc(2024, 10, 27, 1, 30), utc(2024, 10, 27, 0, 30)},
      {"America/New_York", CalendarUnit::month, -1, utc(2024, 3, 31, 16, 0), utc(2024, 2, 29, 17, 0)},
      // Beyond the range months and years leave the date as it is.
      {berlin, CalendarUnit::month, max, utc(2024, 5, 5, 10, 0), utc(2024, 5, 5, 10, 0)},
      {berlin, CalendarUnit::year, max, utc(2024, 5, 5, 10, 0), utc(2024, 5, 5, 10, 0)},
      {berlin, CalendarUnit::year, std::numeric_limits<std::int32_t>::min(), utc(2024, 5, 5, 10, 0),
       utc(2024, 5, 5, 10, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(add_in_zone(zone(c.zone), c.unit, c.amount, c.from)), text(c.expected))
        << c.zone << " unit " << int(c.unit) << " " << c.amount << " from " << text(c.from);
  }
}

TEST(Calendar, WeekdayDayStartAndMonthLengthUseTheLocalDate) {
  const auto berlin = zone("Europe/Berlin");
  // Sunday 23:30 UTC is Monday 00:30 at +01:00.
  EXPECT_EQ(local_weekday(berlin, utc(2024, 3, 10, 23, 30)), 2u);
  EXPECT_EQ(local_weekday(Calendar::utc(2), utc(2024, 3, 10, 23, 30)), 1u);
  EXPECT_EQ(local_weekday(zone("America/New_York"), utc(2024, 3, 16, 2, 0)), 6u);  // Friday evening

  EXPECT_EQ(text(local_day_start(berlin, utc(2024, 3, 31, 21, 59))), text(utc(2024, 3, 30, 23, 0)));
  EXPECT_EQ(text(local_day_start(berlin, utc(2024, 3, 31, 22, 0))), text(utc(2024, 3, 31, 22, 0)));

  EXPECT_EQ(local_days_in_month(berlin, utc(2024, 2, 29, 23, 30)), 31u);  // already 1 March locally
  EXPECT_EQ(local_days_in_month(berlin, utc(2024, 2, 29, 12, 0)), 29u);

  // The same UTC date can be two local ones, and two UTC dates one local one.
  EXPECT_FALSE(same_local_day(berlin, utc(2024, 3, 10, 22, 59), utc(2024, 3, 10, 23, 0)));
  EXPECT_TRUE(same_local_day(berlin, utc(2024, 3, 10, 23, 0), utc(2024, 3, 11, 22, 59)));
  EXPECT_TRUE(same_local_day(Calendar::utc(2), utc(2024, 3, 10, 0, 0), utc(2024, 3, 10, 23, 59)));
  // The day the clocks go forward is 23 hours long.
  EXPECT_TRUE(same_local_day(berlin, utc(2024, 3, 30, 23, 0), utc(2024, 3, 31, 21, 59)));
  EXPECT_FALSE(same_local_day(berlin, utc(2024, 3, 30, 23, 0), utc(2024, 3, 31, 22, 0)));
}

TEST(Calendar, ZonesAreFoundByTheirExactName) {
  for (const char* name : {"Europe/Berlin", "UTC", "Etc/UTC", "America/Argentina/Buenos_Aires"}) {
    auto c = Calendar::from_zone_name(name, 2);
    ASSERT_TRUE(c) << name;
    EXPECT_EQ(c->zone_name(), name);
    EXPECT_EQ(c->first_weekday, 2);
  }
  for (const char* name : {"", "europe/berlin", ":Europe/Berlin", "Europe/Berlin ", "Mars/Olympus", "../../etc/passwd",
                           "/usr/share/zoneinfo/UTC"}) {
    EXPECT_FALSE(Calendar::from_zone_name(name, 2)) << name;
  }
  EXPECT_EQ(Calendar::utc(1).zone_name(), "UTC");
  EXPECT_EQ(Calendar{}.zone_name(), "UTC");
  EXPECT_EQ(text(local_to_utc(Calendar{}, local(2024, 3, 31, 2, 30))), text(utc(2024, 3, 31, 2, 30)));
}

TEST(Calendar, UniqueReadingsRoundTrip) {
  const auto cal = zone("Australia/Lord_Howe");
  for (Instant i = utc(2024, 4, 6, 12, 0); i < utc(2024, 4, 6, 18, 0); i = *i.plus_seconds(7 * 60 + 13)) {
    const Instant back = local_to_utc(cal, to_local(cal, i));
    // Only the second pass of the repeated half hour maps to its earlier twin.
    if (back != i) {
      EXPECT_GE(i, utc(2024, 4, 6, 15, 0)) << text(i);
      EXPECT_LT(i, utc(2024, 4, 6, 15, 30)) << text(i);
      EXPECT_DOUBLE_EQ(tavo_core::seconds_between(back, i), 1800.0);
    }
  }
}

// Past the last transition its file lists (2037), a zone follows the POSIX rule in the file's
// footer. The changes of 2040 to 2045 as `zdump -v` (tzcode 2025b) gives them: the UTC instant
// of each change with the offset before and after it.
TEST(Calendar, ClockChangesAfter2037FollowTheZoneFilesRule) {
  struct Case {
    const char* zone;
    const char* change;
    std::int64_t offset_before;
    std::int64_t offset_after;
  };
  const Case cases[] = {
      {"Europe/Berlin", "2040-03-25T01:00:00Z", 3600, 7200},
      {"Europe/Berlin", "2040-10-28T01:00:00Z", 7200, 3600},
      {"Europe/Berlin", "2041-03-31T01:00:00Z", 3600, 7200},
      {"Europe/Berlin", "2041-10-27T01:00:00Z", 7200, 3600},
      {"Europe/Berlin", "2042-03-30T01:00:00Z", 3600, 7200},
      {"Europe/Berlin", "2042-10-26T01:00:00Z", 7200, 3600},
      {"Europe/Berlin", "2043-03-29T01:00:00Z", 3600, 7200},
      {"Europe/Berlin", "2043-10-25T01:00:00Z", 7200, 3600},
      {"Europe/Berlin", "2044-03-27T01:00:00Z", 3600, 7200},
      {"Europe/Berlin", "2044-10-30T01:00:00Z", 7200, 3600},
      {"Europe/Berlin", "2045-03-26T01:00:00Z", 3600, 7200},
      {"Europe/Berlin", "2045-10-29T01:00:00Z", 7200, 3600},
      {"America/New_York", "2040-03-11T07:00:00Z", -18000, -14400},
      {"America/New_York", "2040-11-04T06:00:00Z", -14400, -18000},
      {"America/New_York", "2041-03-10T07:00:00Z", -18000, -14400},
      {"America/New_York", "2041-11-03T06:00:00Z", -14400, -18000},
      {"America/New_York", "2042-03-09T07:00:00Z", -18000, -14400},
      {"America/New_York", "2042-11-02T06:00:00Z", -14400, -18000},
      {"America/New_York", "2043-03-08T07:00:00Z", -18000, -14400},
      {"America/New_York", "2043-11-01T06:00:00Z", -14400, -18000},
      {"America/New_York", "2044-03-13T07:00:00Z", -18000, -14400},
      {"America/New_York", "2044-11-06T06:00:00Z", -14400, -18000},
      {"America/New_York", "2045-03-12T07:00:00Z", -18000, -14400},
      {"America/New_York", "2045-11-05T06:00:00Z", -14400, -18000},
      {"Australia/Sydney", "2040-03-31T16:00:00Z", 39600, 36000},
      {"Australia/Sydney", "2040-10-06T16:00:00Z", 36000, 39600},
      {"Australia/Sydney", "2041-04-06T16:00:00Z", 39600, 36000},
      {"Australia/Sydney", "2041-10-05T16:00:00Z", 36000, 39600},
      {"Australia/Sydney", "2042-04-05T16:00:00Z", 39600, 36000},
      {"Australia/Sydney", "2042-10-04T16:00:00Z", 36000, 39600},
      {"Australia/Sydney", "2043-04-04T16:00:00Z", 39600, 36000},
      {"Australia/Sydney", "2043-10-03T16:00:00Z", 36000, 39600},
      {"Australia/Sydney", "2044-04-02T16:00:00Z", 39600, 36000},
      {"Australia/Sydney", "2044-10-01T16:00:00Z", 36000, 39600},
      {"Australia/Sydney", "2045-04-01T16:00:00Z", 39600, 36000},
      {"Australia/Sydney", "2045-09-30T16:00:00Z", 36000, 39600},
      {"America/Havana", "2040-03-11T05:00:00Z", -18000, -14400},
      {"America/Havana", "2040-11-04T05:00:00Z", -14400, -18000},
      {"America/Havana", "2041-03-10T05:00:00Z", -18000, -14400},
      {"America/Havana", "2041-11-03T05:00:00Z", -14400, -18000},
      {"America/Havana", "2042-03-09T05:00:00Z", -18000, -14400},
      {"America/Havana", "2042-11-02T05:00:00Z", -14400, -18000},
      {"America/Havana", "2043-03-08T05:00:00Z", -18000, -14400},
      {"America/Havana", "2043-11-01T05:00:00Z", -14400, -18000},
      {"America/Havana", "2044-03-13T05:00:00Z", -18000, -14400},
      {"America/Havana", "2044-11-06T05:00:00Z", -14400, -18000},
      {"America/Havana", "2045-03-12T05:00:00Z", -18000, -14400},
      {"America/Havana", "2045-11-05T05:00:00Z", -14400, -18000},
  };
  for (const auto& c : cases) {
    const Calendar calendar = zone(c.zone);
    const Instant at = *tavo_core::parse_db_timestamp(c.change);
    const Instant before = *at.plus_seconds(-1);
    EXPECT_EQ(text(to_local(calendar, before)), text(*before.plus_seconds(c.offset_before))) << c.zone << " " << c.change;
    EXPECT_EQ(text(to_local(calendar, at)), text(*at.plus_seconds(c.offset_after))) << c.zone << " " << c.change;
    // A reading an hour away from the change is unique and maps back to its instant.
    for (const Instant probe : {*at.plus_seconds(-7200), *at.plus_seconds(7200)})
      EXPECT_EQ(text(local_to_utc(calendar, to_local(calendar, probe))), text(probe)) << c.zone << " " << c.change;
  }

  const Calendar berlin = zone("Europe/Berlin");
  EXPECT_EQ(text(to_local(berlin, utc(2040, 7, 1, 12, 0))), "2040-07-01 14:00:00.000");
  EXPECT_EQ(text(local_to_utc(berlin, local(2040, 7, 1, 14, 0))), "2040-07-01 12:00:00.000");
  // The skipped hour of 2044 lands after the change by the gap, the repeated one takes the earlier instant.
  EXPECT_EQ(text(local_to_utc(berlin, local(2044, 3, 27, 2, 30))), "2044-03-27 01:30:00.000");
  EXPECT_EQ(text(local_to_utc(berlin, local(2044, 10, 30, 2, 30))), "2044-10-30 00:30:00.000");
  EXPECT_EQ(period_bounds(berlin, CalendarUnit::day, utc(2044, 3, 27, 12, 0)).end.unix_seconds() -
                period_bounds(berlin, CalendarUnit::day, utc(2044, 3, 27, 12, 0)).start.unix_seconds(),
            23 * 3600);
}

TEST(Calendar, ALocalClockReadsWhatToLocalReads) {
  // Instants forwards and backwards, across clock changes, past the listed transitions (the
  // footer rule) and without a zone, each read by one clock in turn.
  struct Case {
    Calendar calendar;
    Instant first;
    std::int64_t step_seconds;
    int steps;
  };
  const Case cases[] = {
      {zone("Europe/Berlin"), utc(2024, 3, 30, 20, 0), 1800, 200},
      {zone("Europe/Berlin"), utc(2024, 10, 28, 3, 0), -1799, 200},
      {zone("America/New_York"), utc(2023, 1, 1, 0, 0), 86400 * 3 + 7, 250},
      {zone("Australia/Lord_Howe"), utc(2024, 3, 1, 0, 0), 3 * 3600 + 17, 400},
      {zone("Asia/Kathmandu"), utc(1985, 12, 25, 0, 0), 1800 + 13, 300},
      {zone("Europe/Berlin"), utc(2024, 10, 26, 22, 0), 601, 300},
      {zone("Europe/Berlin"), utc(2036, 10, 1, 0, 0), 86400 + 3601, 700},
      {zone("UTC"), utc(2024, 1, 1, 0, 0), 7777, 50},
      {Calendar{nullptr, 2}, utc(2024, 1, 1, 0, 0), 7777, 50},
  };
  for (const auto& c : cases) {
    LocalClock clock(c.calendar);
    Instant t = c.first;
    for (int i = 0; i < c.steps; ++i) {
      EXPECT_EQ(clock.to_local(t), to_local(c.calendar, t)) << c.calendar.zone_name() << " at " << text(t);
      EXPECT_EQ(clock.hour_start(t), period_bounds(c.calendar, CalendarUnit::hour, t).start)
          << c.calendar.zone_name() << " at " << text(t);
      t = *t.plus_seconds(c.step_seconds);
    }
    // And back to the start, out of the stretch it holds.
    EXPECT_EQ(clock.to_local(c.first), to_local(c.calendar, c.first)) << c.calendar.zone_name();
  }
}

TEST(Calendar, TheFooterRuleIsTheTextBetweenTheLastLineFeedsOfAVersion2File) {
  using tavo_core::calc::footer_rule::footer_of;
  const std::string body = std::string("TZif2\0\0\n\x01", 9) + "binary\n";
  EXPECT_EQ(footer_of(body + "CET-1CEST,M3.5.0,M10.5.0/3\n"), "CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(footer_of(body + "\n"), std::nullopt);
  EXPECT_EQ(footer_of(body + "CET-1CEST"), std::nullopt);
  EXPECT_EQ(footer_of(std::string("TZif\0", 5) + body.substr(5) + "CET-1\n"), std::nullopt);  // version 1
  EXPECT_EQ(footer_of("not a zone\nCET-1\n"), std::nullopt);
}
