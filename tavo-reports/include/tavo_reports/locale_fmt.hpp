#pragma once
// Dates, times of day, durations and money amounts as reports, exports and confirmation texts
// show them in the report locale: a static table of locale rows with CLDR-style patterns and
// money fields, and the small interpreter of those patterns. Pure functions over static data,
// callable from any thread; nothing fails. The system's own formatting functions are not
// used, so the texts do not depend on the machine's locale data.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/locale.hpp"

namespace tavo_reports::locale_fmt {

// A currency symbol of one row; an empty symbol shows the code.
struct CurrencySymbol {
  std::string_view code;
  std::string_view symbol;
};

// The money fields that replace the row's own for one currency.
struct CurrencyFormat {
  std::string_view code;
  std::string_view positive;
  std::string_view negative;
  std::string_view decimal;
  std::string_view group;
};

// One row of the locale table; the texts live in static storage.
struct LocaleFormat {
  std::string_view key;           // locale tag of the row: "de", "de-CH", "en-150"
  std::string_view numeric_date;  // full year, two-digit month and day ("dd.MM.y")
  std::string_view short_date;    // the locale's short date ("dd.MM.yy")
  std::string_view time_24h;      // hour and minute on a 24-hour clock ("HH:mm")
  std::string_view time_12h;      // hour and minute with the day period ("h:mm\u202Fa")
  std::string_view date_time;     // "{1}" is the date, "{0}" the time ("{1}, {0}")
  // Two names (before and from noon), one per hour (24), or none.
  std::span<const std::string_view> day_periods;
  std::string_view decimal;  // for numbers and money
  std::string_view group;
  // Money patterns: "#" the number, "¤" the symbol, all else literal; the negative one holds
  // its own minus sign.
  std::string_view currency_positive;
  std::string_view currency_negative;
  std::span<const CurrencySymbol> currency_symbols;
  std::span<const CurrencyFormat> currency_formats;
  std::uint8_t primary_group = 3;        // the group next to the decimal symbol
  std::uint8_t secondary_group = 3;      // every further group
  std::uint8_t min_grouping_digits = 1;  // digits beyond the primary group before grouping starts
};

// The whole table (generated from Unicode CLDR by tools/locale_table_gen.cpp), ascending by
// key in byte order, keys unique, with the row "en".
std::span<const LocaleFormat> locales();

// The row of exactly this key (bytes compared), or null.
const LocaleFormat* find_locale(std::string_view key);

// The row for a tag: the whole tag, then (with three or more subtags) language and third
// subtag, language and second subtag, then the language alone; "no", "iw" and "in" read as
// "nb", "he" and "id"; "en" when nothing matches. Subtags are split at "-" only and never
// case-folded ("de_CH" and "DE-CH" give "en").
const LocaleFormat& resolve_locale(std::string_view tag);

// Interprets one date or time pattern: y, M, d, H, K, h, k, m, a and B; quoted text between
// "'"; other letters and characters are copied.
std::string format_pattern(std::string_view pattern, const tavo_core::Date& date, std::uint32_t seconds_of_day,
                           std::span<const std::string_view> day_periods);

// The time of day alone, with the row's 24-hour or 12-hour pattern; seconds are not shown.
std::string format_time(const LocaleFormat& row, const tavo_core::calc::calendar::LocalDateTime& local,
                        bool uses_24_hour_clock);

// The short date and the time of day of the locale's row, joined by its date-time pattern.
std::string format_date(const tavo_core::calc::calendar::LocalDateTime& local, const tavo_core::locale::Locale& locale);

// A money amount with its currency symbol in the locale's money pattern. The code is trimmed
// and upper-cased; a blank code takes the fallback, a blank fallback "EUR". Rounds the
// shortest decimal text of the amount to the currency's fraction digits, ties to even.
std::string format_money(double amount, std::string_view currency_code, std::string_view fallback_code,
                         const tavo_core::locale::Locale& locale);

// A duration as hours and minutes, each at least two digits: 90 gives "01:30".
std::string format_hours_minutes(std::int64_t minutes);

// Whether a symbol's character next to the number asks for a no-break space: false for none,
// white space and the currency signs ($, €, ₹ ...).
bool needs_currency_spacing(std::optional<char32_t> c);

// Fraction digits of a currency code (2 unless the code has others).
int currency_digits(std::string_view code);

}  // namespace tavo_reports::locale_fmt
