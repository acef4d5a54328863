#include "tavo_reports/locale_fmt.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>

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
  ASSERT_EQ(rows.size(), 352u);
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].key, rows[i].key) << rows[i].key;
  ASSERT_NE(find_locale("en"), nullptr);
  EXPECT_EQ(find_locale("en-US"), nullptr);  // that tag resolves to "en"
  EXPECT_EQ(find_locale("de-ch"), nullptr);  // keys are compared byte for byte
  for (std::string_view key : {"ru-KG", "sr-Latn-BA", "zh-Hant-HK", "es-419", "fr-ZR", "yo-DY"}) {
    EXPECT_NE(find_locale(key), nullptr) << key;
  }
  std::size_t narrow = 0;
  for (const auto& row : rows) {
    const bool german_or_english =
        row.key == "de" || row.key.starts_with("de-") || row.key == "en" || row.key.starts_with("en-");
    if (german_or_english) {
      EXPECT_NE(row.time_12h.find(kNarrowSpace), std::string_view::npos) << row.key;
    }
    if (row.time_12h.find(kNarrowSpace) != std::string_view::npos) ++narrow;
    EXPECT_GE(row.secondary_group, 1) << row.key;
    EXPECT_TRUE(row.day_periods.empty() || row.day_periods.size() == 2 || row.day_periods.size() == 24) << row.key;
  }
  EXPECT_GT(narrow, 250u);
}

// The money fields of the German and English rows, as the reports show them.
TEST(LocaleTable, GermanAndEnglishMoneyFields) {
  const std::string nbsp = "\u00A0";
  struct Case {
    std::string_view key;
    std::string decimal, group, positive, negative;
    int secondary = 3;
  };
  for (const Case& c : std::vector<Case>{
           {"de", ",", ".", "#" + nbsp + "\u00A4", "-#" + nbsp + "\u00A4"},
           {"de-AT", ",", ".", "\u00A4" + nbsp + "#", "-\u00A4" + nbsp + "#"},
           {"de-CH", ".", "\u2019", "\u00A4" + nbsp + "#", "\u00A4-#"},
           {"de-LI", ".", "\u2019", "\u00A4" + nbsp + "#", "-\u00A4" + nbsp + "#"},
           {"en", ".", ",", "\u00A4#", "-\u00A4#"},
           {"en-BI", ".", ",", "\u00A4#", "-\u00A4#"},
           {"en-001", ".", ",", "\u00A4#", "-\u00A4#"},
           {"en-GB", ".", ",", "\u00A4#", "-\u00A4#"},
           {"en-150", ".", ",", "#\u00A4", "-#\u00A4"},
           {"en-AT", ",", ".", "\u00A4" + nbsp + "#", "-\u00A4" + nbsp + "#"},
           {"en-CH", ".", "\u2019", "\u00A4" + nbsp + "#", "\u00A4-#"},
           {"en-DK", ",", ".", "#\u00A4", "-#\u00A4"},
           {"en-ID", ",", ".", "\u00A4#", "-\u00A4#"},
           {"en-IN", ".", ",", "\u00A4#", "-\u00A4#", 2},
           {"en-MV", ".", ",", "\u00A4" + nbsp + "#", "-\u00A4" + nbsp + "#"},
           {"en-SE", ",", nbsp, "#\u00A4", "-#\u00A4"},
           {"en-ZA", ".", ",", "\u00A4#", "-\u00A4#"},
       }) {
    const LocaleFormat* row = find_locale(c.key);
    ASSERT_NE(row, nullptr) << c.key;
    EXPECT_EQ(row->decimal, c.decimal) << c.key;
    EXPECT_EQ(row->group, c.group) << c.key;
    EXPECT_EQ(row->currency_positive, c.positive) << c.key;
    EXPECT_EQ(row->currency_negative, c.negative) << c.key;
    EXPECT_EQ(row->primary_group, 3) << c.key;
    EXPECT_EQ(row->secondary_group, c.secondary) << c.key;
    EXPECT_EQ(row->min_grouping_digits, 1) << c.key;
  }
}

std::string symbols_of(std::string_view key) {
  std::string out;
  for (const CurrencySymbol& s : find_locale(key)->currency_symbols) out += fmt::format("{} {};", s.code, s.symbol);
  return out;
}

TEST(LocaleTable, GermanAndEnglishSymbols) {
  EXPECT_EQ(symbols_of("de"),
            "AUD AU$;BRL R$;CAD CA$;CNY CN\u00A5;EUR \u20AC;GBP \u00A3;HKD HK$;ILS \u20AA;INR \u20B9;JPY \u00A5;"
            "KRW \u20A9;MXN MX$;NZD NZ$;THB \u0E3F;TWD NT$;USD $;VND \u20AB;XAF FCFA;XCD EC$;XOF F\u202FCFA;XPF CFPF;");
  EXPECT_EQ(symbols_of("en"),
            "AUD A$;BRL R$;CAD CA$;CNY CN\u00A5;EUR \u20AC;GBP \u00A3;HKD HK$;ILS \u20AA;INR \u20B9;JPY \u00A5;"
            "KRW \u20A9;MXN MX$;NZD NZ$;PHP \u20B1;TWD NT$;USD $;VND \u20AB;XAF FCFA;XCD EC$;XOF F\u202FCFA;XPF CFPF;");
  EXPECT_EQ(symbols_of("de-AT"), "");
  EXPECT_EQ(symbols_of("en-AE"), "");
  EXPECT_EQ(symbols_of("de-CH"), "EUR EUR;");
  EXPECT_EQ(symbols_of("en-BI"), "BIF FBu;");
  EXPECT_EQ(symbols_of("en-IN"), "JPY JP\u00A5;");
  EXPECT_EQ(symbols_of("en-150"), "JPY JP\u00A5;USD US$;");
  EXPECT_EQ(symbols_of("en-CA"), "CAD $;JPY JP\u00A5;USD US$;");
  EXPECT_EQ(symbols_of("en-FK"), "FKP \u00A3;GBP GB\u00A3;JPY JP\u00A5;USD US$;");
  EXPECT_EQ(symbols_of("en-AU"),
            "AUD $;BRL BRL;CAD CAD;CNY CNY;EUR EUR;GBP GBP;HKD HKD;ILS ILS;INR INR;JPY JPY;KRW KRW;MXN MXN;NZD NZD;"
            "PHP PHP;SCR Rs;TWD TWD;USD USD;VND VND;XAF XAF;XCD XCD;XOF XOF;XPF CFP;");
  for (const auto& row : locales()) {
    if (row.key != "en-150" && row.key != "en-CH" && row.key != "en-DK" && row.key != "en-SE" &&
        (row.key.starts_with("en") || row.key.starts_with("de"))) {
      EXPECT_TRUE(row.currency_formats.empty()) << row.key;
    }
  }
}

// Every English region row shows the yen and the dollar as "JP¥" and "US$", plus its own.
TEST(LocaleTable, EnglishRegionSymbols) {
  const std::map<std::string_view, std::string> own{
      {"en-AG", "XCD $;"}, {"en-AI", "XCD $;"}, {"en-DM", "XCD $;"}, {"en-GD", "XCD $;"}, {"en-KN", "XCD $;"},
      {"en-LC", "XCD $;"}, {"en-MS", "XCD $;"}, {"en-VC", "XCD $;"}, {"en-BB", "BBD $;"}, {"en-BM", "BMD $;"},
      {"en-BS", "BSD $;"}, {"en-BW", "BWP P;"}, {"en-BZ", "BZD $;"}, {"en-CA", "CAD $;"}, {"en-CC", "AUD $;"},
      {"en-CX", "AUD $;"}, {"en-KI", "AUD $;"}, {"en-NF", "AUD $;"}, {"en-NR", "AUD $;"}, {"en-TV", "AUD $;"},
      {"en-CK", "NZD $;"}, {"en-NU", "NZD $;"}, {"en-NZ", "NZD $;"}, {"en-PN", "NZD $;"}, {"en-TK", "NZD $;"},
      {"en-DK", "DKK kr.;"}, {"en-ER", "ERN Nfk;"}, {"en-FJ", "FJD $;"}, {"en-FK", "FKP \u00A3;GBP GB\u00A3;"},
      {"en-GH", "GHS GH\u20B5;"}, {"en-GI", "GBP GB\u00A3;GIP \u00A3;"}, {"en-GM", "GMD D;"}, {"en-GY", "GYD $;"},
      {"en-ID", "IDR Rp;"}, {"en-JM", "JMD $;"}, {"en-KE", "KES Ksh;"}, {"en-KY", "KYD $;"}, {"en-LR", "LRD $;"},
      {"en-LS", "ZAR R;"}, {"en-ZA", "ZAR R;"}, {"en-MG", "MGA Ar;"}, {"en-MO", "MOP MOP$;"}, {"en-MT", "GBP GB\u00A3;"},
      {"en-MU", "MUR Rs;"}, {"en-MV", "MVR Rf;"}, {"en-MW", "MWK MK;"}, {"en-MY", "MYR RM;"}, {"en-NA", "NAD $;"},
      {"en-NG", "NGN \u20A6;"}, {"en-NH", "VUV VT;"}, {"en-VU", "VUV VT;"}, {"en-PG", "PGK K;"}, {"en-PK", "PKR Rs;"},
      {"en-RW", "RWF RF;"}, {"en-SB", "SBD $;"}, {"en-SC", "SCR SR;"}, {"en-SE", "SEK kr;"}, {"en-SG", "SGD $;"},
      {"en-SH", "GBP GB\u00A3;SHP \u00A3;"}, {"en-SL", "SLE Le;"}, {"en-SS", "GBP GB\u00A3;SSP \u00A3;"},
      {"en-SX", "ANG NAf.;"}, {"en-SZ", "SZL E;"}, {"en-TO", "TOP T$;"}, {"en-TT", "TTD $;"}, {"en-TZ", "TZS TSh;"},
      {"en-UG", "UGX USh;"}, {"en-WS", "WST WS$;"}, {"en-ZM", "ZMW K;"},
  };
  for (const auto& row : locales()) {
    if (!row.key.starts_with("en-") || row.key == "en-AU" || row.key == "en-AE" || row.key == "en-BI" ||
        row.key == "en-IN") {
      continue;
    }
    // Sorted by code, the row's own entries mixed in with the two shared ones.
    std::vector<std::string> expected{"JPY JP\u00A5;", "USD US$;"};
    if (const auto it = own.find(row.key); it != own.end()) {
      std::string_view rest = it->second;
      while (!rest.empty()) {
        const std::size_t end = rest.find(';') + 1;
        expected.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end);
      }
    }
    std::sort(expected.begin(), expected.end());
    std::string joined;
    for (const auto& e : expected) joined += e;
    EXPECT_EQ(symbols_of(row.key), joined) << row.key;
  }
}

TEST(LocaleTable, TellingRowsOfOtherLanguages) {
  const LocaleFormat& fr = *find_locale("fr");
  EXPECT_EQ(fr.numeric_date, "dd/MM/y");
  EXPECT_EQ(fr.date_time, "{1} {0}");
  EXPECT_EQ(fr.group, "\u202F");
  const LocaleFormat& fr_ca = *find_locale("fr-CA");
  EXPECT_EQ(fr_ca.numeric_date, "y-MM-dd");
  EXPECT_EQ(format_pattern(fr_ca.time_24h, day(2025, 1, 1), seconds(9, 5), fr_ca.day_periods), "09 h 05");
  EXPECT_TRUE(find_locale("fr-CM")->day_periods.empty());
  EXPECT_EQ(find_locale("fr-CM")->time_12h, "h:mm");
  EXPECT_EQ(find_locale("fi")->currency_negative, "\u2212#\u00A0\u00A4");
  EXPECT_EQ(format_date(at(2025, 1, 13, 9, 5), Locale{"fi-FI", true, 2}), "13.1.2025 klo 9.05");
  EXPECT_EQ(find_locale("es")->min_grouping_digits, 2);
  EXPECT_EQ(find_locale("hu")->min_grouping_digits, 2);
  EXPECT_EQ(find_locale("hu")->time_12h, "a\u202Fh:mm");
  const LocaleFormat& ja = *find_locale("ja");
  EXPECT_EQ(format_pattern(ja.time_12h, day(2025, 1, 1), seconds(12, 10), ja.day_periods), "\u5348\u5F8C0:10");
  for (std::string_view key : {"zh-Hant", "zh-TW"}) {
    const LocaleFormat& zh = *find_locale(key);
    ASSERT_EQ(zh.day_periods.size(), 24u) << key;
    EXPECT_EQ(format_pattern(zh.time_12h, day(2025, 1, 1), seconds(19, 45), zh.day_periods), "\u665A\u4E0A7:45");
    EXPECT_EQ(zh.day_periods[12], "\u4E2D\u5348");
  }
  EXPECT_EQ(find_locale("pt-CV")->decimal, "$");
  EXPECT_EQ(find_locale("he")->currency_formats.size(), 1u);
  EXPECT_EQ(find_locale("es-AR")->currency_formats.size(), 2u);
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
           {"fr-FR", "fr"},
           {"xx-FR", "en"},  // a language the table does not hold
           {"no-NO", "nb"},
           {"no", "nb"},
           {"iw", "he"},
           {"in", "id"},
           {"zh-Hant-TW", "zh-TW"},
           {"sr-Cyrl-BA", "sr-BA"},
           {"sr-Latn-XK", "sr-Latn"},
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

Locale tagged(std::string tag) { return Locale{std::move(tag), true, 2}; }

TEST(FormatMoney, FollowsTheRowsPatternsAndSymbols) {
  const std::string nbsp = "\u00A0";
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string_view tag;
    double amount;
    std::string_view code;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {"de", 1234.5, "EUR", "1.234,50" + nbsp + "\u20AC"},
           {"de", -1234.5, "EUR", "-1.234,50" + nbsp + "\u20AC"},
           {"de-DE", 1234, "EUR", "1.234,00" + nbsp + "\u20AC"},
           {"en-US", 1234.5, "USD", "$1,234.50"},
           {"en", 1234.5, "CHF", "CHF" + nbsp + "1,234.50"},
           {"de-CH", -1234.5, "CHF", "CHF-1\u2019234.50"},
           {"en-IN", 1234567.891, "INR", "\u20B912,34,567.89"},
           {"es", 1234, "EUR", "1234,00" + nbsp + "\u20AC"},
           {"es", 12345, "EUR", "12.345,00" + nbsp + "\u20AC"},
           {"en", 1234.5, "JPY", "\u00A51,234"},
           {"en", 1235.5, "JPY", "\u00A51,236"},
           {"en", 0.5, "JPY", "\u00A50"},
           {"en", 1.5, "JPY", "\u00A52"},
           {"en", 0.125, "USD", "$0.12"},
           {"en", 0.135, "USD", "$0.14"},
           {"en", 2.675, "USD", "$2.68"},
           {"en", 9.995, "USD", "$10.00"},
           {"en", 999.995, "USD", "$1,000.00"},
           {"en", -0.004, "USD", "$0.00"},
           {"en", -0.0, "USD", "$0.00"},
           {"en", 1e21, "USD", "$1,000,000,000,000,000,000,000.00"},
           {"en", 1.2345, "KWD", "KWD" + nbsp + "1.234"},
           {"en-150", 1234.5, "EUR", "\u20AC1,234.50"},
           {"en-150", 1234.5, "CHF", "1,234.50" + nbsp + "CHF"},
           {"en-150", 1234.5, "USD", "1,234.50" + nbsp + "US$"},
           {"en-IN", 5, "USD", "$5.00"},  // the symbol of the language row
           {"en-GB", 5, "USD", "US$5.00"},
           {"de", std::nan(""), "EUR", "\u20ACNaN"},
           {"de", -inf, "EUR", "\u20AC\u221E"},
           {"fr-FR", 1234.5, "EUR", "1\u202F234,50" + nbsp + "\u20AC"},
           {"xx", 3, "EUR", "\u20AC3.00"},
       }) {
    EXPECT_EQ(format_money(c.amount, c.code, "", tagged(std::string(c.tag))), c.expected)
        << c.tag << " " << c.amount << " " << c.code;
  }
}

TEST(FormatMoney, ChoosesTheCode) {
  const Locale en = tagged("en-US");
  EXPECT_EQ(format_money(1, " usd ", "EUR", en), "$1.00");
  EXPECT_EQ(format_money(1, "", "", en), "\u20AC1.00");
  EXPECT_EQ(format_money(1, "  ", "gbp", en), "\u00A31.00");
  EXPECT_EQ(format_money(1, "CAD", "GBP", en), "CA$1.00");
  EXPECT_EQ(format_money(1, "xyz", "", en), "XYZ" + std::string("\u00A0") + "1.00");
}

TEST(CurrencySpacing, SignsAndSpacesNeedNone) {
  EXPECT_FALSE(needs_currency_spacing(std::nullopt));
  for (char32_t c : {U'$', U'\u20AC', U'\u00A3', U'\u20B9', U'\uFFE6', U' ', U'\t', U'\u00A0', U'\u3000'}) {
    EXPECT_FALSE(needs_currency_spacing(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'C', U'F', U'.', U'1', U'\u5143'}) EXPECT_TRUE(needs_currency_spacing(c)) << static_cast<unsigned>(c);
}

TEST(FormatHoursMinutes, PadsHoursAndMinutes) {
  EXPECT_EQ(format_hours_minutes(0), "00:00");
  EXPECT_EQ(format_hours_minutes(5), "00:05");
  EXPECT_EQ(format_hours_minutes(90), "01:30");
  EXPECT_EQ(format_hours_minutes(450), "07:30");
  EXPECT_EQ(format_hours_minutes(6000), "100:00");
}

}  // namespace
}  // namespace tavo_reports::locale_fmt
