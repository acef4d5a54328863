#include "tavo_reports/locale_fmt.hpp"

#include <gtest/gtest.h>

#include <array>

namespace tavo_reports::locale_fmt {
namespace {

using tavo_core::calc::calendar::LocalDateTime;
using tavo_core::locale::Locale;

constexpr std::string_view kNarrowSpace = "\u202F";

LocalDateTime at(std::int32_t year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                 unsigned second = 0) {
  return LocalDateTime::from_civil(year, month, day, hour, minute, second).value();
}

tavo_core::Date day(std::int32_t year, unsigned month, unsigned d) { return tavo_core::Date::from_ymd(year, month, d).value(); }

std::uint32_t seconds(unsigned hour, unsigned minute) { return hour * 3600 + minute * 60; }

TEST(LocaleTable, IsSortedByBytesWithTheEnglishFallback) {
  const auto rows = locales();
  ASSERT_FALSE(rows.empty());
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].key, rows[i].key) << rows[i].key;
  ASSERT_NE(find_locale("en"), nullptr);
  EXPECT_EQ(find_locale("en-US"), nullptr);  // that tag resolves to "en"
  EXPECT_EQ(find_locale("de-ch"), nullptr);  // keys are compared byte for byte
  for (const auto& row : rows) {
    EXPECT_TRUE(row.key == "de" || row.key.starts_with("de-") || row.key == "en" || row.key.starts_with("en-"))
        << row.key;
    EXPECT_NE(row.time_12h.find(kNarrowSpace), std::string_view::npos) << row.key;
  }
}

TEST(ResolveLocale, FallsBackThroughTheCandidates) {
  struct Case {
    std::string_view tag;
    std::string_view key;
  };
  for (const Case& c : std::to_array<Case>({
           {"de-CH", "de-CH"},
           {"de-US", "de"},
           {"de-DE", "de"},
           {"en-US", "en"},
           {"en-DE", "en-DE"},
           {"en-GB", "en-GB"},
           {"en-150", "en-150"},
           {"de-Latn-CH", "de-CH"},  // language and third subtag before language and second
           {"en-Latn-XX", "en"},
           {"de", "de"},
           {"", "en"},
           {"DE-CH", "en"},  // nothing is case-folded
           {"de_CH", "en"},  // only "-" separates subtags
           {"fr-FR", "en"},  // a language the table does not hold
       })) {
    EXPECT_EQ(resolve_locale(c.tag).key, c.key) << c.tag;
  }
}

TEST(FormatPattern, InterpretsTheFields) {
  const std::array<std::string_view, 2> upper{"AM", "PM"};
  const std::array<std::string_view, 2> lower{"am", "pm"};
  const std::array<std::string_view, 1> odd{"x"};
  struct Case {
    std::string_view pattern;
    tavo_core::Date date;
    std::uint32_t seconds;
    std::span<const std::string_view> periods;
    std::string expected;
  };
  const auto d = day(2025, 3, 7);
  for (const Case& c : std::vector<Case>{
           {"yy", day(2005, 1, 1), 0, upper, "05"},
           {"y", day(5, 1, 1), 0, upper, "5"},
           {"yyyy", day(5, 1, 1), 0, upper, "5"},
           {"yy", day(-5, 1, 1), 0, upper, "95"},
           {"y", day(-44, 1, 1), 0, upper, "-44"},
           {"M/d/yy", d, 0, upper, "3/7/25"},
           {"dd.MM.y", d, 0, upper, "07.03.2025"},
           {"HH:mm", d, seconds(9, 5), upper, "09:05"},
           {"H:mm", d, seconds(9, 5), upper, "9:05"},
           {"HHH:mmm", d, seconds(9, 5), upper, "09:05"},
           {"h:mm\u202Fa", d, seconds(0, 30), upper, "12:30\u202FAM"},
           {"h:mm\u202Fa", d, seconds(12, 0), upper, "12:00\u202FPM"},
           {"h:mm a", d, seconds(23, 59), lower, "11:59 pm"},
           {"K:mm a", d, seconds(12, 10), upper, "0:10 PM"},
           {"k", d, seconds(0, 15), upper, "24"},
           {"kk", d, seconds(13, 0), upper, "13"},
           {"a", d, seconds(11, 59), odd, "AM"},  // neither two nor 24 names
           {"B", d, seconds(12, 0), {}, "PM"},
           {"HH' h 'mm", d, seconds(9, 5), upper, "09 h 05"},
           {"''", d, 0, upper, "'"},
           {"'o''clock' H", d, seconds(7, 0), upper, "o'clock 7"},
           {"EEE", d, 0, upper, "EEE"},
           {"H 'unclosed y", d, seconds(8, 0), upper, "8 unclosed y"},
       }) {
    EXPECT_EQ(format_pattern(c.pattern, c.date, c.seconds, c.periods), c.expected) << c.pattern;
  }
}

TEST(FormatPattern, TwentyFourDayPeriodsNameTheHour) {
  std::array<std::string_view, 24> periods{};
  for (std::size_t h = 0; h < 24; ++h) periods[h] = h < 12 ? "morning" : "evening";
  periods[19] = "night";
  EXPECT_EQ(format_pattern("Bh:mm", day(2025, 1, 1), seconds(19, 45), periods), "night7:45");
}

TEST(FormatDate, GermanAndEnglishRows) {
  const auto moment = at(2025, 1, 13, 9, 5, 42);
  struct Case {
    Locale locale;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {{"de-CH", true, 2}, "13.01.25, 09:05"},
           {{"de-DE", true, 2}, "13.01.25, 09:05"},
           {{"de-DE", false, 2}, "13.01.25, 9:05\u202FAM"},
           {{"en-US", false, 1}, "1/13/25, 9:05\u202FAM"},
           {{"en-US", true, 1}, "1/13/25, 09:05"},
           {{"en-GB", true, 2}, "13/01/2025, 09:05"},
           {{"en-GB", false, 2}, "13/01/2025, 9:05\u202Fam"},
           {{"en-CA", false, 1}, "2025-01-13, 9:05\u202Fa.m."},
           {{"en-DK", true, 2}, "13/01/2025, 09.05"},
           {{"en-FI", true, 2}, "13/01/2025, 9.05"},
           {{"en-AU", true, 2}, "13/1/25, 09:05"},
       }) {
    EXPECT_EQ(format_date(moment, c.locale), c.expected) << c.locale.tag << " " << c.locale.uses_24_hour_clock;
  }
}

TEST(FormatTime, UsesTheClockOfTheLocale) {
  const auto evening = at(2025, 6, 1, 18, 30);
  EXPECT_EQ(format_time(resolve_locale("de-DE"), evening, true), "18:30");
  EXPECT_EQ(format_time(resolve_locale("de-DE"), evening, false), "6:30\u202FPM");
  EXPECT_EQ(format_time(resolve_locale("en-US"), evening, false), "6:30\u202FPM");
  EXPECT_EQ(format_time(resolve_locale("en-IL"), at(2025, 6, 1, 8, 30), true), "8:30");
}

}  // namespace
}  // namespace tavo_reports::locale_fmt
