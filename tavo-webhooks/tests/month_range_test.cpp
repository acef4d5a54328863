#include "tavo_webhooks/month_range.hpp"

#include <gtest/gtest.h>

#include <date/tz.h>

#include "tavo_core/time.hpp"

namespace {

using tavo_core::Instant;
using tavo_webhooks::payload::month_range;

TEST(MonthRange, LocalMonthsAsUtcBounds) {
  struct Case {
    const char* zone;
    Instant at;
    const char* start;
    const char* end;
  };
  const Case cases[] = {
      {"Europe/Berlin", *Instant::from_civil(2026, 3, 15, 12, 0, 0), "2026-02-28T23:00:00Z", "2026-03-31T22:00:00Z"},
      {"Europe/Berlin", *Instant::from_civil(2026, 12, 31, 23, 30, 0), "2026-12-31T23:00:00Z", "2027-01-31T23:00:00Z"},
      {"Europe/Berlin", *Instant::from_civil(2026, 12, 31, 22, 30, 0), "2026-11-30T23:00:00Z", "2026-12-31T23:00:00Z"},
      {"UTC", *Instant::from_civil(2024, 2, 29, 23, 59, 59), "2024-02-01T00:00:00Z", "2024-03-01T00:00:00Z"},
      // Moscow's clocks went from 00:00 to 01:00 on 1 April 1981: April begins at 01:00 local.
      {"Europe/Moscow", *Instant::from_civil(1981, 4, 10, 12, 0, 0), "1981-03-31T21:00:00Z", "1981-04-30T20:00:00Z"},
      {"Europe/Moscow", *Instant::from_civil(1981, 3, 10, 12, 0, 0), "1981-02-28T21:00:00Z", "1981-03-31T21:00:00Z"},
  };
  for (const auto& c : cases) {
    const auto range = month_range(date::locate_zone(c.zone), c.at);
    ASSERT_TRUE(range) << c.zone;
    EXPECT_EQ(tavo_core::format_rfc3339_utc(range->first), c.start) << c.zone << " " << tavo_core::format_rfc3339_utc(c.at);
    EXPECT_EQ(tavo_core::format_rfc3339_utc(range->second), c.end) << c.zone << " " << tavo_core::format_rfc3339_utc(c.at);
  }
  EXPECT_FALSE(month_range(nullptr, Instant()));
}

}  // namespace
