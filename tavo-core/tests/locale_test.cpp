#include "tavo_core/locale.hpp"

#include <gtest/gtest.h>

using tavo_core::locale::Locale;

TEST(Locale, NormalizesTags) {
  struct Case {
    const char* text;
    const char* tag;
  };
  const Case cases[] = {
      {"en_US.UTF-8", "en-US"},
      {"de_DE@euro", "de-DE"},
      {"  fr_CA  ", "fr-CA"},
      {"C", "en-US"},
      {"c.UTF-8", "en-US"},
      {"POSIX", "en-US"},
      {"posix", "en-US"},
      {"", "en-US"},
      {" \t", "en-US"},
      {"---", "en-US"},
      {"de", "de-DE"},
      {"DE", "de-DE"},
      {"nb", "nb-NO"},
      {"nn", "nn-NO"},
      {"no", "no-NO"},
      {"da", "da-DK"},
      {"sv", "sv-SE"},
      {"ja", "ja-JP"},
      {"fr", "fr-FR"},
      {"pt", "pt"},
      {"zh_hant_tw", "zh-Hant-TW"},
      {"zh-TW-hant", "zh-TW-Hant"},  // a script is kept after the region too
      {"es-419", "es-419"},
      {"es-419-MX", "es-419"},       // a second region is dropped
      {"en-us-x-foo", "en-US"},
      {"sr_Latn", "sr-Latn"},        // a script alone leaves no default region
      {"en_Latn", "en-Latn-US"},
      {"ast", "ast"},
      {"de__AT", "de-AT"},
      {"en-1a-GB", "en-GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(Locale::normalize_tag(c.text), c.tag) << c.text;
}

TEST(Locale, RegionIsTheFirstTwoLetterUpperCasePiece) {
  struct Case {
    const char* tag;
    std::optional<std::string> region;
  };
  const Case cases[] = {
      {"en-US", "US"}, {"zh-Hant-TW", "TW"}, {"es-419", std::nullopt}, {"pt", std::nullopt},
      {"de-at", std::nullopt}, {"US", std::nullopt}, {"x-Latn-DE-CH", "DE"},
  };
  for (const auto& c : cases) EXPECT_EQ(Locale::region_of(c.tag), c.region) << c.tag;
}

TEST(Locale, RegionTablesGiveWeekStartAndClock) {
  struct Case {
    const char* text;
    const char* tag;
    std::uint8_t first_weekday;
    bool h24;
  };
  const Case cases[] = {
      {"en-GB", "en-GB", 2, true},  {"en-US", "en-US", 1, false}, {"ar-EG", "ar-EG", 7, false},
      {"pt-PT", "pt-PT", 1, true},  {"fr", "fr-FR", 2, true},     {"pt", "pt", 2, true},
      {"es-419", "es-419", 2, true}, {"en-AU", "en-AU", 2, false}, {"fa-IR", "fa-IR", 7, true},
      {"ja", "ja-JP", 1, true},
  };
  for (const auto& c : cases) {
    const Locale l = Locale::from_tag(c.text);
    EXPECT_EQ(l.tag, c.tag) << c.text;
    EXPECT_EQ(l.first_weekday, c.first_weekday) << c.text;
    EXPECT_EQ(l.uses_24_hour_clock, c.h24) << c.text;
  }
  EXPECT_EQ(Locale{}, Locale::from_tag("en-US"));
}

TEST(Locale, SystemPartsOverrideTheRegion) {
  struct Case {
    std::optional<std::string_view> first_day, short_time;
    std::uint8_t first_weekday;
    bool h24;
  };
  // en-US: Sunday, 12-hour clock.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1, false},
      {"6", std::nullopt, 1, false},
      {"0", std::nullopt, 2, false},
      {" 3 ", std::nullopt, 5, false},
      {"+5", std::nullopt, 7, false},
      {"7", std::nullopt, 1, false},
      {"a", std::nullopt, 1, false},
      {"-0", std::nullopt, 1, false},
      {"", std::nullopt, 1, false},
      {"99999999999999999999", std::nullopt, 1, false},
      {std::nullopt, "HH:mm", 1, true},
      {std::nullopt, "h:mm tt", 1, false},
      {std::nullopt, "'H' h:mm", 1, false},
      {std::nullopt, "'o''clock' H", 1, true},
      {std::nullopt, "mm:ss", 1, false},
  };
  for (const auto& c : cases) {
    const Locale l = Locale::from_system_parts("en_US.UTF-8", c.first_day, c.short_time);
    EXPECT_EQ(l.tag, "en-US");
    EXPECT_EQ(l.first_weekday, c.first_weekday) << c.first_day.value_or("-") << " " << c.short_time.value_or("-");
    EXPECT_EQ(l.uses_24_hour_clock, c.h24) << c.first_day.value_or("-") << " " << c.short_time.value_or("-");
  }
  // A 24-hour region told to use the 12-hour clock.
  EXPECT_FALSE(Locale::from_system_parts("de-DE", std::nullopt, "hh:mm tt").uses_24_hour_clock);
}

TEST(Locale, WithLanguageKeepsTheUsersRegion) {
  Locale at = Locale::from_system_parts("de-AT", "6", "h:mm");
  ASSERT_EQ(at.tag, "de-AT");
  struct Case {
    Locale base;
    const char* code;
    const char* tag;
  };
  const Case cases[] = {
      {at, "en", "en-AT"},
      {at, " EN ", "en-AT"},
      {at, "", "de-AT"},
      {at, "de1", "de-AT"},
      {at, "en-GB", "de-AT"},
      {Locale::from_tag("en-US"), "de", "de-US"},
      {Locale::from_tag("pt"), "de", "de-DE"},
      {Locale::from_tag("es-419"), "pt", "pt"},
  };
  for (const auto& c : cases) {
    const Locale l = Locale::with_language(c.base, c.code);
    EXPECT_EQ(l.tag, c.tag) << c.code;
    EXPECT_EQ(l.first_weekday, c.base.first_weekday) << c.code;
    EXPECT_EQ(l.uses_24_hour_clock, c.base.uses_24_hour_clock) << c.code;
  }
}
