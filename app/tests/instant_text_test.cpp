#include "tavo_app/json/instant_text.hpp"

#include <gtest/gtest.h>

using tavo_app::state::format_state_instant;
using tavo_app::state::parse_state_instant;
using tavo_core::Instant;

namespace {
Instant utc_at(unsigned h, unsigned m, unsigned s, std::uint32_t nanos = 0) {
  return *Instant::from_civil(2025, 3, 1, h, m, s, nanos);
}
}  // namespace

TEST(StateInstant, FractionOnlyWhenNotZeroIn3Or6Or9Digits) {
  struct Case {
    std::uint32_t nanos;
    const char* text;
  };
  for (const Case& c : std::initializer_list<Case>{{0, "2025-03-01T09:00:00Z"},
                                                 {500'000'000, "2025-03-01T09:00:00.500Z"},
                                                 {1'500'000, "2025-03-01T09:00:00.001500Z"},
                                                 {100, "2025-03-01T09:00:00.000000100Z"},
                                                 {999'999'999, "2025-03-01T09:00:00.999999999Z"}}) {
    EXPECT_EQ(format_state_instant(utc_at(9, 0, 0, c.nanos)), c.text);
    EXPECT_EQ(parse_state_instant(c.text), utc_at(9, 0, 0, c.nanos)) << c.text;
  }
  EXPECT_EQ(format_state_instant(*Instant::from_civil(7, 1, 2, 3, 4, 5)), "0007-01-02T03:04:05Z");
}

TEST(StateInstant, ReadsOffsetsAndRelaxedForms) {
  struct Case {
    const char* text;
    std::optional<Instant> expected;
  };
  const std::vector<Case> cases = {
      {"2025-03-01 10:00:00+01:00", utc_at(9, 0, 0)},
      {"2025-03-01t10:00:00+0100", utc_at(9, 0, 0)},
      {"2025-03-01T09:00:00z", utc_at(9, 0, 0)},
      {"2025-03-01T09:00:00 UTC", utc_at(9, 0, 0)},
      {"2025-03-01T09:00:00utc  ", utc_at(9, 0, 0)},
      {"2025-03-01T09:00:00  Z", utc_at(9, 0, 0)},
      {"2025-03-01T05:30:00-03:30", utc_at(9, 0, 0)},
      {"2025-03-01T00:30:00.25-08:30", utc_at(9, 0, 0, 250'000'000)},
      {"2025-03-01T09:00:00.1234567891Z", utc_at(9, 0, 0, 123'456'789)},
      {"2025-02-28T23:00:00-10:00", utc_at(9, 0, 0)},
      // No offset, or something after it, is no instant.
      {"2025-03-01T09:00:00", std::nullopt},
      {"2025-03-01 09:00:00.500", std::nullopt},
      {"2025-03-01T09:00:00Z x", std::nullopt},
      {"2025-03-01T09:00:00+01", std::nullopt},
      {" 2025-03-01T09:00:00Z", std::nullopt},
      {"2025-03-01T09:00:00.Z", std::nullopt},
      {"2025-02-30T09:00:00Z", std::nullopt},
      {"2025-03-01T24:00:00Z", std::nullopt},
      {"2025-03-01T09:00:60Z", std::nullopt},
      {"2025-03-01T09:00:00+24:00", std::nullopt},
      {"2025-3-01T09:00:00Z", std::nullopt},
      {"", std::nullopt},
      // Only instants whose UTC year the writer can put in four digits.
      {"9999-12-31T23:59:59-01:00", std::nullopt},
      {"0000-01-01T00:30:00+01:00", std::nullopt},
      {"9999-12-31T22:59:59-01:00", *Instant::from_civil(9999, 12, 31, 23, 59, 59)},
      {"0000-01-01T01:00:00+01:00", *Instant::from_civil(0, 1, 1, 0, 0, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_state_instant(c.text), c.expected) << c.text;
}

TEST(StateInstant, EveryInstantReadIsWrittenBackInTheSameForm) {
  for (const char* text : {"9999-12-31T23:59:59Z", "0000-01-01T00:00:00Z", "9999-12-31T22:59:59.5-01:00",
                           "9999-12-31T23:59:59-01:00", "0000-01-01T00:30:00+01:00"}) {
    const auto read = parse_state_instant(text);
    if (!read) continue;
    EXPECT_EQ(parse_state_instant(format_state_instant(*read)), read) << text;
  }
}
