#include "tavo_core/time.hpp"
#include "time_forms.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tavo_core::Date;
using tavo_core::Instant;

namespace {

Instant at(std::int32_t y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s, std::uint32_t ns = 0) {
  return *Instant::from_civil(y, mo, d, h, mi, s, ns);
}

Date day(std::int32_t y, unsigned m, unsigned d) { return *Date::from_ymd(y, m, d); }

const Instant kNow = at(2024, 6, 1, 12, 0, 0);

}  // namespace

TEST(DbTimestamp, FormatsMillisecondsWithoutRounding) {
  struct Case {
    Instant instant;
    const char* text;
  };
  const Case cases[] = {
      {at(2024, 3, 5, 7, 8, 9, 120'000'000), "2024-03-05 07:08:09.120"},
      {at(2024, 3, 5, 7, 8, 9, 5), "2024-03-05 07:08:09.000"},
      {at(2024, 12, 31, 23, 59, 59, 999'999'999), "2024-12-31 23:59:59.999"},
      {at(1, 1, 1, 0, 0, 0), "0001-01-01 00:00:00.000"},
      {at(12345, 6, 7, 8, 9, 10), "+12345-06-07 08:09:10.000"},
      {at(-1, 1, 1, 0, 0, 0), "-0001-01-01 00:00:00.000"},
      {at(0, 1, 1, 0, 0, 0, 1'000'000), "0000-01-01 00:00:00.001"},
      {at(9999, 12, 31, 23, 59, 59, 999'999'999), "9999-12-31 23:59:59.999"},
      {at(10000, 1, 1, 0, 0, 0), "+10000-01-01 00:00:00.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(tavo_core::format_db_timestamp(c.instant), c.text) << c.text;
}

TEST(DbTimestamp, ParsesTheAcceptedForms) {
  struct Case {
    const char* text;
    Instant expected;
  };
  const Case cases[] = {
      {"2024-01-02 03:04:05.123", at(2024, 1, 2, 3, 4, 5, 123'000'000)},
      {"2024-01-02 03:04:05", at(2024, 1, 2, 3, 4, 5)},
      {"2024-01-02 03:04:05.5", at(2024, 1, 2, 3, 4, 5, 500'000'000)},
      {"2024-01-02 03:04:05.123456", at(2024, 1, 2, 3, 4, 5, 123'456'000)},
      {"2024-01-02 03:04:05.1234567891234", at(2024, 1, 2, 3, 4, 5, 123'456'789)},
      {"2024-01-02T03:04:05.5", at(2024, 1, 2, 3, 4, 5, 500'000'000)},
      {"  2024-01-02T03:04:05 \t\n", at(2024, 1, 2, 3, 4, 5)},
      {"\u00a02024-01-02 03:04:05\u3000", at(2024, 1, 2, 3, 4, 5)},
      {"2024-01-02T03:04:05+02:00", at(2024, 1, 2, 1, 4, 5)},
      {"2024-01-02 03:04:05Z", at(2024, 1, 2, 3, 4, 5)},
      {"2024-01-02t03:04:05.25z", at(2024, 1, 2, 3, 4, 5, 250'000'000)},
      {"2024-01-02T03:04:05-05:30", at(2024, 1, 2, 8, 34, 5)},
      {"2024-01-02T03:04:05\u221201:00", at(2024, 1, 2, 4, 4, 5)},
      {"2024-01-01T00:30:00+01:00", at(2023, 12, 31, 23, 30, 0)},
      {"2024-02-29 23:59:59.999", at(2024, 2, 29, 23, 59, 59, 999'000'000)},
      {"+12345-06-07 08:09:10.000", at(12345, 6, 7, 8, 9, 10)},
  };
  for (const auto& c : cases) {
    auto parsed = tavo_core::parse_db_timestamp(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(DbTimestamp, RefusesTextThatFitsNoForm) {
  const char* cases[] = {
      "",
      "   ",
      "2024-01-02",
      "2024-02-30 10:00:00",
      "2023-02-29 10:00:00",
      "2024-01-02 03:04:05 and more",
      "2024-01-02 03:04:05.",
      "2024-01-02 24:00:00",
      "2024-01-02 03:60:00",
      "2024-01-02 03:04:60",
      "2024-1-02 03:04:05",
      "2024-01-02t03:04:05",        // the lower-case t only with an offset
      "2024-01-02T03:04:05+24:00",  // an offset of a day
      "2024-01-02T03:04:05+01:60",
      "2024-01-02T03:04:05+0100",
      "2024-01-02T03:04:05+01:00 x",
      "+2024-01-02T03:04:05Z",
      "2024-01-02_03:04:05",
  };
  for (const char* text : cases) EXPECT_FALSE(tavo_core::parse_db_timestamp(text)) << text;
}

TEST(DbTimestamp, TheStoreFormReaderAgreesWithTheGeneralReader) {
  struct Case {
    const char* text;
    bool store_form;  // read by the store form reader itself
  };
  const Case cases[] = {
      {"2024-01-02 03:04:05.123", true},
      {"0000-01-01 00:00:00.000", true},
      {"1970-01-01 00:00:00.000", true},
      {"9999-12-31 23:59:59.999", true},
      {"2024-02-29 12:00:00.000", true},
      {"2000-02-29 12:00:00.000", true},
      {"2023-02-29 12:00:00.000", false},  // no such day, for either reader
      {"1900-02-29 12:00:00.000", false},
      {"2024-04-31 12:00:00.000", false},
      {"2024-13-01 12:00:00.000", false},
      {"2024-00-10 12:00:00.000", false},
      {"2024-01-00 12:00:00.000", false},
      {"2024-01-02 24:00:00.000", false},
      {"2024-01-02 23:60:00.000", false},
      {"2024-01-02 23:59:60.000", false},
      {"2024-01-02T03:04:05.123", false},
      {"2024-01-02 03:04:05", false},
      {"2024-01-02 03:04:05.12", false},
      {"2024-01-02 03:04:05.1234", false},
      {" 2024-01-02 03:04:05.123", false},
      {"2024-01-02 03:04:05.123 ", false},
      {"2024-01-02 03:04:05.123\n", false},
      {"2024-01-02 03:04:05.123Z", false},
      {"2024-01-02 03:04:05,123", false},
      {"2024/01/02 03:04:05.123", false},
      {"2024-0a-02 03:04:05.123", false},
      {"2024-01-02 03:04:05.12a", false},
      {"\xef\xbc\x92" "024-01-02 03:04:05.123", false},  // a full-width digit
      {"+2024-01-02 03:04:05.12", false},
      {"-0001-01-01 00:00:00.000", false},
      {"+12345-06-07 08:09:10.000", false},
      {"2024-01-02T03:04:05+02:00", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const auto general = tavo_core::time_forms::read_any_form(c.text);
    const auto store_form = tavo_core::parse_store_timestamp(c.text);
    EXPECT_EQ(store_form.has_value(), c.store_form) << c.text;
    if (store_form) {
      EXPECT_EQ(store_form, general) << c.text;
    }
    EXPECT_EQ(tavo_core::parse_db_timestamp(c.text), general) << c.text;
  }
}

TEST(DbTimestamp, WrittenAndReadBackGivesTheTruncatedInstant) {
  const Instant cases[] = {
      at(2024, 3, 5, 7, 8, 9, 123'456'789),
      at(1969, 12, 31, 23, 59, 59, 999'999'999),
      at(Date::kMinYear, 1, 1, 0, 0, 0, 1),
      at(Date::kMaxYear, 12, 31, 23, 59, 59, 999'999'999),
  };
  for (const auto& i : cases) {
    auto back = tavo_core::parse_db_timestamp(tavo_core::format_db_timestamp(i));
    ASSERT_TRUE(back) << tavo_core::format_db_timestamp(i);
    EXPECT_EQ(*back, tavo_core::truncate_to_millis(i));
  }
}

TEST(Truncation, DropsSubMillisecondsAlsoBeforeTheEpoch) {
  EXPECT_EQ(tavo_core::truncate_to_millis(at(2024, 1, 1, 0, 0, 0, 123'999'999)), at(2024, 1, 1, 0, 0, 0, 123'000'000));
  EXPECT_EQ(tavo_core::truncate_to_millis(at(1969, 12, 31, 23, 59, 59, 999'999'999)),
            at(1969, 12, 31, 23, 59, 59, 999'000'000));
  EXPECT_EQ(tavo_core::truncate_to_millis(at(Date::kMinYear, 1, 1, 0, 0, 0, 7)), at(Date::kMinYear, 1, 1, 0, 0, 0));
}

TEST(SecondsBetween, IsSignedWithTheFractionOfTheSameSign) {
  struct Case {
    Instant first, second;
    double expected;
  };
  const Case cases[] = {
      {at(2024, 1, 1, 10, 0, 0, 750'000'000), at(2024, 1, 1, 9, 59, 59), -1.75},
      {at(2024, 1, 1, 9, 59, 59), at(2024, 1, 1, 10, 0, 0, 750'000'000), 1.75},
      {at(2024, 1, 1, 10, 0, 0, 500'000'000), at(2024, 1, 1, 10, 0, 0), -0.5},
      {at(2024, 1, 1, 10, 0, 0), at(2024, 1, 1, 10, 0, 0), 0.0},
      {at(2024, 1, 1, 0, 0, 0), at(2024, 1, 2, 0, 0, 0), 86400.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(tavo_core::seconds_between(c.first, c.second), c.expected);
  EXPECT_DOUBLE_EQ(tavo_core::span_seconds({at(2024, 1, 1, 9, 0, 0), at(2024, 1, 1, 10, 30, 0)}), 5400.0);
}

TEST(AddSeconds, RoundsToMicrosecondsAndKeepsTheInstantWhenItCannot) {
  const Instant base = at(2024, 1, 1, 0, 0, 0, 500'000'000);
  struct Case {
    double seconds;
    Instant expected;
  };
  const Case cases[] = {
      {1.25, at(2024, 1, 1, 0, 0, 1, 750'000'000)},
      {-0.75, at(2023, 12, 31, 23, 59, 59, 750'000'000)},
      {0.0000004, base},
      {0.0000005, at(2024, 1, 1, 0, 0, 0, 500'001'000)},
      {-0.0000005, at(2024, 1, 1, 0, 0, 0, 499'999'000)},
      {std::nan(""), base},
      {std::numeric_limits<double>::infinity(), base},
      {-std::numeric_limits<double>::infinity(), base},
  };
  for (const auto& c : cases) EXPECT_EQ(tavo_core::add_seconds_f64(base, c.seconds), c.expected) << c.seconds;

  // 1e30 seconds saturates at exactly 2^62 microseconds.
  const std::int64_t limit = std::int64_t{1} << 62;
  EXPECT_EQ(tavo_core::add_seconds_f64(base, 1e30), *base.plus_micros(limit));
  EXPECT_NEAR(tavo_core::seconds_between(base, tavo_core::add_seconds_f64(base, 1e30)), limit / 1e6, 1e-3);
  const Instant near_end = at(Date::kMaxYear, 12, 31, 23, 59, 59);
  EXPECT_EQ(tavo_core::add_seconds_f64(near_end, 2.0), near_end);
  const Instant near_start = at(-200000, 1, 1, 0, 0, 0);
  EXPECT_EQ(tavo_core::add_seconds_f64(near_start, -1e30), near_start);
}

TEST(Months, ClampTheDayAndCarryTheYear) {
  struct Case {
    Date from;
    std::int32_t months;
    Date expected;
  };
  const Case cases[] = {
      {day(2024, 3, 31), 1, day(2024, 4, 30)},
      {day(2024, 1, 31), 1, day(2024, 2, 29)},
      {day(2023, 1, 31), 1, day(2023, 2, 28)},
      {day(2024, 2, 29), 12, day(2025, 2, 28)},
      {day(2024, 1, 15), -13, day(2022, 12, 15)},
      {day(2024, 1, 15), -1, day(2023, 12, 15)},
      {day(2024, 12, 15), 1, day(2025, 1, 15)},
      {day(-1, 1, 31), 1, day(-1, 2, 28)},
      {day(2024, 5, 5), std::numeric_limits<std::int32_t>::max(), day(2024, 5, 5)},
      {day(2024, 5, 5), std::numeric_limits<std::int32_t>::min(), day(2024, 5, 5)},
      {day(Date::kMaxYear, 11, 30), 1, day(Date::kMaxYear, 12, 30)},
      {day(Date::kMaxYear, 12, 31), 0, day(Date::kMaxYear, 12, 31)},
      {day(Date::kMaxYear, 12, 1), 1, day(Date::kMaxYear, 12, 1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tavo_core::add_months_clamped(c.from, c.months), c.expected)
        << c.from.year() << "-" << c.from.month() << "-" << c.from.day() << " + " << c.months;
  }
}

TEST(Months, DaysInMonthFallsBackToThirty) {
  struct Case {
    std::int32_t year;
    unsigned month;
    unsigned expected;
  };
  const Case cases[] = {
      {2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {2024, 12, 31}, {2024, 4, 30},
      {2024, 13, 30}, {2024, 0, 30}, {Date::kMaxYear, 12, 30}, {Date::kMaxYear + 1, 1, 30},
  };
  for (const auto& c : cases) EXPECT_EQ(tavo_core::days_in_month(c.year, c.month), c.expected) << c.year << "-" << c.month;
}

TEST(Clamps, KeepTheValueInsideItsBounds) {
  const Instant a = at(2024, 1, 1, 9, 0, 0), b = at(2024, 1, 1, 10, 0, 0), c = at(2024, 1, 1, 11, 0, 0);
  EXPECT_EQ(tavo_core::clamp_instant(a, b, c), b);
  EXPECT_EQ(tavo_core::clamp_instant(b, a, c), b);
  EXPECT_EQ(tavo_core::clamp_instant(a, c, b), b);
  EXPECT_EQ(tavo_core::clamp_instant(c, b, a), a);  // lower after upper: upper

  EXPECT_EQ(tavo_core::clamp_to_recent_window(c, 3600, b), b);
  EXPECT_EQ(tavo_core::clamp_to_recent_window(c, 3600, a), b);
  EXPECT_EQ(tavo_core::clamp_to_recent_window(b, 3600, c), b);
  EXPECT_EQ(tavo_core::clamp_to_recent_window(c, std::nan(""), a), c);
  EXPECT_EQ(tavo_core::clamp_to_recent_window(c, -3600, a), c);
}

TEST(ElapsedRules, StaleHeartbeat) {
  const auto ago = [](double s) { return tavo_core::add_seconds_f64(kNow, -s); };
  struct Case {
    std::optional<Instant> heartbeat, start;
    bool stale;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false},
      {ago(1000), std::nullopt, false},
      {ago(90), ago(1000), false},
      {ago(90.001), ago(1000), true},
      {std::nullopt, ago(90), false},
      {std::nullopt, ago(91), true},
      {ago(10), ago(1000), false},
  };
  for (const auto& c : cases) EXPECT_EQ(tavo_core::is_heartbeat_stale(c.heartbeat, c.start, kNow, 90.0), c.stale);
}

TEST(ElapsedRules, BackupDue) {
  const auto ago = [](double s) { return tavo_core::add_seconds_f64(kNow, -s); };
  struct Case {
    std::optional<Instant> last;
    std::int32_t days;
    bool due;
  };
  const Case cases[] = {
      {std::nullopt, 7, true},
      {ago(604800), 7, true},
      {ago(604799.999), 7, false},
      {ago(86400), 0, true},
      {ago(86399), 0, false},
      {ago(86400), -5, true},
      {ago(-10), 1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(tavo_core::backup_is_due(c.last, kNow, c.days), c.due);
}

TEST(ElapsedRules, UntrackedMinutes) {
  const auto ago = [](double s) { return tavo_core::add_seconds_f64(kNow, -s); };
  struct Case {
    std::optional<Instant> since;
    bool suppressed;
    std::optional<std::int64_t> minutes;
  };
  const Case cases[] = {
      {std::nullopt, false, std::nullopt},
      {ago(600), true, std::nullopt},
      {ago(59.9), false, std::nullopt},
      {ago(61), false, 1},
      {ago(3599), false, 59},
      {ago(-120), false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tavo_core::untracked_minutes(c.since, c.suppressed, kNow), c.minutes);
}
