#include <gtest/gtest.h>

#include <string>

#include "tavo_storage/deep_link_text.hpp"
#include "tavo_storage/demo.hpp"
#include "tavo_testing/time.hpp"

namespace tavo_storage {
namespace {

using tavo_testing::utc;

TEST(DemoTime, BerlinWallClockToUtc) {
  EXPECT_EQ(demo::demo_time(2026, 6, 24, 9, 0), utc(2026, 6, 24, 7, 0));  // summer time
  EXPECT_EQ(demo::demo_time(2026, 2, 12, 9, 0), utc(2026, 2, 12, 8, 0));
  const tavo_core::Instant epoch;
  struct Case {
    int y;
    unsigned mo, d, h, mi;
  };
  for (const auto& c : std::vector<Case>{{2026, 13, 1, 9, 0}, {2026, 6, 31, 9, 0}, {2026, 6, 1, 24, 0},
                                         {2026, 6, 1, 9, 60}, {2026, 3, 29, 2, 30}}) {
    EXPECT_EQ(demo::demo_time(c.y, c.mo, c.d, c.h, c.mi), epoch) << c.y << "-" << c.mo << "-" << c.d << " " << c.h;
  }
}

TEST(DemoData, TablesLineUp) {
  ASSERT_EQ(demo::demo_catalog().size(), 4u);
  ASSERT_EQ(demo::demo_entries().size(), 25u);
  int invoiced = 0;
  for (const auto& entry : demo::demo_entries()) {
    EXPECT_LT(entry.client_index, 4u);
    EXPECT_FALSE(entry.description_de.empty());
    EXPECT_FALSE(entry.description_en.empty());
    const auto start = demo::demo_time(entry.start.year, entry.start.month, entry.start.day, entry.start.hour,
                                       entry.start.minute);
    const auto end = demo::demo_time(entry.end.year, entry.end.month, entry.end.day, entry.end.hour, entry.end.minute);
    EXPECT_LT(start, end) << entry.description_en;
    invoiced += entry.invoice_ref ? 1 : 0;
  }
  EXPECT_EQ(invoiced, 2);
  EXPECT_EQ(demo::demo_catalog()[0].client_name, "Acme GmbH");
  EXPECT_EQ(demo::demo_entries()[24].description_en, "Internal project planning");
  EXPECT_FALSE(demo::demo_entries()[24].billable);
}

TEST(DeepLinkText, NonEmptyText) {
  EXPECT_EQ(non_empty_text(std::nullopt), std::nullopt);
  EXPECT_EQ(non_empty_text(std::string()), std::nullopt);
  EXPECT_EQ(non_empty_text(std::string(" ")), " ");
  const std::string long_text(5000, 'x');
  EXPECT_EQ(non_empty_text(long_text), long_text);
}

TEST(DeepLinkText, ShortTextCountsCharacters) {
  std::string e_acute;
  for (int i = 0; i < 160; ++i) e_acute += "\xC3\xA9";
  std::string four_bytes;
  for (int i = 0; i < 100; ++i) four_bytes += "\xF0\x9F\x98\x80";
  struct Case {
    const char* name;
    std::string text;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"one space", " ", true},
      {"160 ASCII", std::string(160, 'a'), true},
      {"161 ASCII", std::string(161, 'a'), false},
      {"160 two-byte", e_acute, true},
      {"161 two-byte", e_acute + "\xC3\xA9", false},
      {"100 four-byte", four_bytes, true},
      {"200 bytes of 100 characters", e_acute.substr(0, 200), true},
  };
  for (const auto& c : cases) {
    const auto checked = short_text_or_none(std::string_view(c.text));
    EXPECT_EQ(checked.has_value(), c.passes) << c.name;
    if (checked) {
      EXPECT_EQ(checked->data(), c.text.data()) << c.name;  // the caller's own bytes
    }
  }
  EXPECT_EQ(short_text_or_none(std::nullopt), std::nullopt);
  EXPECT_EQ(short_text_or_none(std::string_view()), std::nullopt);
}

}  // namespace
}  // namespace tavo_storage
