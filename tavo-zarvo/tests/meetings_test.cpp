#include "tavo_zarvo/sync/meetings.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tavo_testing/time.hpp"

namespace tavo_zarvo::testing {
namespace {

using tavo_testing::utc;

const tavo_core::Instant kNow = utc(2025, 3, 4, 7, 0);

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int n = 0; n < times; ++n) out += piece;
  return out;
}

TEST(MeetingBooking, TitlesFallBackAndAreCutToWholeGraphemeClusters) {
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // ZWJ sequence
  const std::string waving = "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD";                                      // with a skin tone
  const std::string e_acute = "e\xCC\x81";                                                             // combining mark
  struct Case {
    std::string name;
    std::string payload;
    std::string title;
  };
  const std::vector<Case> cases = {
      {"no title", "{}", "Meeting"},
      {"empty title", "{\"title\":\"\"}", "Meeting"},
      {"number title", "{\"title\":5}", "Meeting"},
      {"not json", "meeting", "Meeting"},
      {"250 letters", "{\"title\":\"" + repeat("a", 250) + "\"}", repeat("a", 200)},
      {"zwj emoji", "{\"title\":\"" + repeat(family, 201) + "\"}", repeat(family, 200)},
      {"modifiers", "{\"title\":\"" + repeat(waving, 200) + "\"}", repeat(waving, 200)},
      {"combining marks", "{\"title\":\"" + repeat(e_acute, 205) + "\"}", repeat(e_acute, 200)},
  };
  for (const auto& c : cases) EXPECT_EQ(sync::meeting_booking(c.payload, kNow).title, c.title) << c.name;
}

TEST(MeetingBooking, TheEndNeverPrecedesTheStartNorLiesMoreThanADayAfterIt) {
  const auto ten = utc(2025, 3, 4, 10, 0);
  struct Case {
    std::string name;
    std::string payload;
    tavo_core::Instant start;
    tavo_core::Instant end;
  };
  const std::string start = "\"start\":\"2025-03-04T10:00:00Z\"";
  const std::vector<Case> cases = {
      {"end before start", "{" + start + ",\"end\":\"2025-03-04T09:00:00Z\"}", ten, ten},
      {"duration", "{" + start + ",\"durationSeconds\":5400}", ten, utc(2025, 3, 4, 11, 30)},
      {"long duration", "{" + start + ",\"durationSeconds\":200000}", ten, utc(2025, 3, 5, 10, 0)},
      {"fractional duration", "{" + start + ",\"durationSeconds\":3600.5}", ten, ten},
      {"whole float duration", "{" + start + ",\"durationSeconds\":3600.0}", ten, utc(2025, 3, 4, 11, 0)},
      {"unix seconds", "{\"start\":\"1741082400\",\"end\":\"1741086000\"}", ten, utc(2025, 3, 4, 11, 0)},
      {"not json", "[", kNow, kNow},
  };
  for (const auto& c : cases) {
    const auto booking = sync::meeting_booking(c.payload, kNow);
    EXPECT_EQ(booking.start, c.start) << c.name;
    EXPECT_EQ(booking.end, c.end) << c.name;
  }
}

}  // namespace
}  // namespace tavo_zarvo::testing
