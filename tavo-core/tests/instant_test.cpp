#include "tavo_core/instant.hpp"

#include <gtest/gtest.h>

using tavo_core::Date;
using tavo_core::Instant;

TEST(Instant, CivilFieldsAndUnixSecondsAgree) {
  struct Case {
    std::int32_t y;
    unsigned m, d, h, mi, s;
    std::int64_t unix;
  };
  const Case cases[] = {
      {1970, 1, 1, 0, 0, 0, 0},
      {2024, 2, 29, 12, 30, 15, 1709209815},
      {1969, 12, 31, 23, 59, 59, -1},
      {2000, 3, 1, 0, 0, 0, 951868800},
  };
  for (const auto& c : cases) {
    auto i = Instant::from_civil(c.y, c.m, c.d, c.h, c.mi, c.s);
    ASSERT_TRUE(i);
    EXPECT_EQ(i->unix_seconds(), c.unix);
    auto back = Instant::from_unix(c.unix);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *i);
  }
}

TEST(Instant, RefusesInvalidFieldsAndLimits) {
  EXPECT_FALSE(Date::from_ymd(2023, 2, 29));
  EXPECT_FALSE(Date::from_ymd(2024, 13, 1));
  EXPECT_FALSE(Date::from_ymd(Date::kMaxYear + 1, 1, 1));
  EXPECT_TRUE(Date::from_ymd(Date::kMinYear, 1, 1));
  EXPECT_FALSE(Instant::from_civil(2024, 1, 1, 24, 0, 0));
  EXPECT_FALSE(Instant::from_civil(2024, 1, 1, 0, 0, 0, 1'000'000'000));
}

TEST(Instant, OrdersByDateThenSecondsThenNanos) {
  auto a = *Instant::from_civil(2024, 1, 1, 0, 0, 0, 5);
  auto b = *Instant::from_civil(2024, 1, 1, 0, 0, 1, 0);
  auto c = *Instant::from_civil(2024, 1, 2, 0, 0, 0, 0);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_EQ(Date::from_ymd(2024, 3, 10)->weekday(), 1u);  // a Sunday
  EXPECT_EQ(Date::from_ymd(1970, 1, 1)->weekday(), 5u);   // a Thursday
}

TEST(Instant, MovesByElapsedUnitsWithinTheRange) {
  const Instant base = *Instant::from_civil(1970, 1, 1, 0, 0, 0, 900'000'000);
  EXPECT_EQ(*base.plus_seconds(-1), *Instant::from_civil(1969, 12, 31, 23, 59, 59, 900'000'000));
  EXPECT_EQ(*base.plus_micros(100'001), *Instant::from_civil(1970, 1, 1, 0, 0, 1, 1'000));
  EXPECT_EQ(*base.plus_micros(-900'001), *Instant::from_civil(1969, 12, 31, 23, 59, 59, 999'999'000));
  EXPECT_EQ(*base.plus_nanos(-900'000'001), *Instant::from_civil(1969, 12, 31, 23, 59, 59, 999'999'999));
  EXPECT_FALSE(base.plus_seconds(INT64_MAX));
  EXPECT_FALSE(Instant::from_civil(Date::kMaxYear, 12, 31, 23, 59, 59)->plus_nanos(1'000'000'000));

  EXPECT_EQ(*Instant::from_unix_millis(-1), *Instant::from_civil(1969, 12, 31, 23, 59, 59, 999'000'000));
  EXPECT_EQ(Instant::from_civil(1969, 12, 31, 23, 59, 59, 999'999'999)->unix_millis(), -1);
  EXPECT_EQ(*Date::from_ymd(2024, 2, 28)->plus_days(2), *Date::from_ymd(2024, 3, 1));
  EXPECT_FALSE(Date::from_ymd(Date::kMaxYear, 12, 31)->plus_days(1));
}
