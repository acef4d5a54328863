#include "tavo_reports/locale_fmt.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "tavo_core/unicode.hpp"
#include "utf8.hpp"

namespace tavo_reports::locale_fmt {
namespace {

constexpr std::uint32_t kNoon = 43200;

std::vector<std::string_view> split_subtags(std::string_view tag) {
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  while (true) {
    const std::size_t dash = tag.find('-', begin);
    parts.push_back(tag.substr(begin, dash == std::string_view::npos ? std::string_view::npos : dash - begin));
    if (dash == std::string_view::npos) return parts;
    begin = dash + 1;
  }
}

// Former language codes that some systems still report.
std::string_view current_language(std::string_view language) {
  if (language == "no") return "nb";
  if (language == "iw") return "he";
  if (language == "in") return "id";
  return language;
}

std::string_view day_period(std::span<const std::string_view> periods, std::uint32_t seconds_of_day) {
  if (periods.size() == 2) return periods[seconds_of_day < kNoon ? 0 : 1];
  if (periods.size() == 24) return periods[seconds_of_day / 3600 % 24];
  return seconds_of_day < kNoon ? "AM" : "PM";
}

void append_number(std::string& out, unsigned value, std::size_t run) {
  if (run >= 2) {
    fmt::format_to(std::back_inserter(out), "{:02}", value);
  } else {
    fmt::format_to(std::back_inserter(out), "{}", value);
  }
}

void append_field(std::string& out, char letter, std::size_t run, const tavo_core::Date& date,
                  std::uint32_t seconds_of_day, std::span<const std::string_view> periods) {
  const unsigned hour = seconds_of_day / 3600 % 24;
  switch (letter) {
    case 'y':
      if (run == 2) {
        // Two digits also for years before 1: the remainder taken into 0 to 99.
        fmt::format_to(std::back_inserter(out), "{:02}", (date.year() % 100 + 100) % 100);
      } else {
        fmt::format_to(std::back_inserter(out), "{}", date.year());
      }
      return;
    case 'M':
      return append_number(out, date.month(), run);
    case 'd':
      return append_number(out, date.day(), run);
    case 'H':
      return append_number(out, hour, run);
    case 'K':
      return append_number(out, hour % 12, run);
    case 'h':
      return append_number(out, hour % 12 == 0 ? 12 : hour % 12, run);
    case 'k':
      return append_number(out, hour == 0 ? 24 : hour, run);
    case 'm':
      return append_number(out, seconds_of_day / 60 % 60, run);
    case 'a':
    case 'B':
      out += day_period(periods, seconds_of_day);
      return;
    default:
      out.append(run, letter);
  }
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// Codes whose amounts are not shown with two fraction digits.
constexpr std::array<std::pair<std::string_view, int>, 36> kCurrencyDigits{{
    {"AFN", 0}, {"ALL", 0}, {"BHD", 3}, {"BIF", 0}, {"CLP", 0}, {"DJF", 0}, {"GNF", 0}, {"IQD", 0}, {"IRR", 0},
    {"ISK", 0}, {"JOD", 3}, {"JPY", 0}, {"KMF", 0}, {"KPW", 0}, {"KRW", 0}, {"KWD", 3}, {"LAK", 0}, {"LBP", 0},
    {"LYD", 3}, {"MGA", 0}, {"MMK", 0}, {"OMR", 3}, {"PYG", 0}, {"RSD", 0}, {"RWF", 0}, {"SLL", 0}, {"SOS", 0},
    {"SYP", 0}, {"TND", 3}, {"UGX", 0}, {"VND", 0}, {"VUV", 0}, {"XAF", 0}, {"XOF", 0}, {"XPF", 0}, {"YER", 0},
}};

// Signs that sit next to the number without a space.
constexpr std::array<char32_t, 25> kCurrencySigns{
    0x0024, 0x00A3, 0x00A5, 0x058F, 0x0E3F, 0x17DB, 0x20A1, 0x20A6, 0x20A9, 0x20AA, 0x20AB, 0x20AC, 0x20AD,
    0x20AE, 0x20B1, 0x20B4, 0x20B5, 0x20B8, 0x20B9, 0x20BA, 0x20BC, 0x20BD, 0x20BE, 0xFFE5, 0xFFE6,
};

std::optional<char32_t> first_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return utf8::decode(text, 0).value;
}

std::optional<char32_t> last_char(std::string_view text) {
  std::optional<char32_t> last;
  for (std::size_t at = 0; at < text.size();) {
    const utf8::Char c = utf8::decode(text, at);
    last = c.value;
    at = c.end;
  }
  return last;
}

std::string normalized_code(std::string_view code, std::string_view fallback) {
  std::string_view chosen = tavo_core::unicode::trim(code);
  if (chosen.empty()) chosen = tavo_core::unicode::trim(fallback);
  if (chosen.empty()) chosen = "EUR";
  std::string out(chosen);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

const CurrencySymbol* find_symbol(const LocaleFormat& row, std::string_view code) {
  for (const CurrencySymbol& entry : row.currency_symbols) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

// A region row ("en-IN", "es-419") shares the symbols of its language row.
bool is_region(std::string_view rest) {
  if (rest.size() == 2) return std::all_of(rest.begin(), rest.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (rest.size() == 3) return std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
  return false;
}

std::string currency_symbol(const LocaleFormat& row, std::string_view code) {
  const CurrencySymbol* entry = find_symbol(row, code);
  const std::size_t dash = row.key.find('-');
  if (!entry && dash != std::string_view::npos && is_region(row.key.substr(dash + 1))) {
    if (const LocaleFormat* language = find_locale(row.key.substr(0, dash))) entry = find_symbol(*language, code);
  }
  if (!entry || entry->symbol.empty()) return std::string(code);
  return std::string(entry->symbol);
}

// Integer and fraction digits of |amount| rounded to `digits` places on its shortest decimal
// text: a first dropped 5 with nothing after it rounds to the even digit.
std::pair<std::string, std::string> rounded_digits(double amount, int digits) {
  std::array<char, 400> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(amount),
                                    std::chars_format::fixed);
  const std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  const std::size_t dot = text.find('.');
  std::string integer(text.substr(0, dot));
  std::string fraction = dot == std::string_view::npos ? std::string() : std::string(text.substr(dot + 1));
  const auto keep = static_cast<std::size_t>(digits);
  if (fraction.size() <= keep) {
    fraction.append(keep - fraction.size(), '0');
    return {integer, fraction};
  }
  const std::string dropped = fraction.substr(keep);
  fraction.resize(keep);
  std::string kept = integer + fraction;
  const char first = dropped[0];
  const bool rest_nonzero = dropped.find_first_not_of('0', 1) != std::string::npos;
  const bool last_odd = (kept.back() - '0') % 2 == 1;
  const bool up = first > '5' || (first == '5' && (rest_nonzero || last_odd));
  if (up) {
    std::size_t i = kept.size();
    while (i > 0) {
      --i;
      if (kept[i] == '9') {
        kept[i] = '0';
        continue;
      }
      ++kept[i];
      break;
    }
    // A carry out of the first digit (999.995 to 1000.00).
    if (std::all_of(kept.begin(), kept.end(), [](char c) { return c == '0'; })) kept.insert(0, "1");
  }
  return {kept.substr(0, kept.size() - keep), kept.substr(kept.size() - keep)};
}

std::string grouped(std::string_view integer, const LocaleFormat& row, std::string_view group) {
  const std::size_t primary = std::max<std::size_t>(row.primary_group, 1);
  const std::size_t secondary = std::max<std::size_t>(row.secondary_group, 1);
  if (integer.size() < primary + row.min_grouping_digits) return std::string(integer);
  std::vector<std::string_view> groups{integer.substr(integer.size() - primary)};
  std::size_t end = integer.size() - primary;
  while (end > 0) {
    const std::size_t begin = end > secondary ? end - secondary : 0;
    groups.push_back(integer.substr(begin, end - begin));
    end = begin;
  }
  std::string out;
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
    if (!out.empty()) out += group;
    out += *it;
  }
  return out;
}

}  // namespace

int currency_digits(std::string_view code) {
  for (const auto& [c, digits] : kCurrencyDigits) {
    if (c == code) return digits;
  }
  return 2;
}

bool needs_currency_spacing(std::optional<char32_t> c) {
  if (!c) return false;
  if (tavo_core::unicode::is_white_space(*c)) return false;
  return std::find(kCurrencySigns.begin(), kCurrencySigns.end(), *c) == kCurrencySigns.end();
}

std::string format_money(double amount, std::string_view currency_code, std::string_view fallback_code,
                         const tavo_core::locale::Locale& locale) {
  const std::string code = normalized_code(currency_code, fallback_code);
  const LocaleFormat& row = resolve_locale(locale.tag);
  const std::string symbol = currency_symbol(row, code);
  if (std::isnan(amount)) return symbol + "NaN";
  if (std::isinf(amount)) return symbol + "\u221E";

  std::string_view positive = row.currency_positive, negative = row.currency_negative;
  std::string_view decimal = row.decimal, group = row.group;
  for (const CurrencyFormat& format : row.currency_formats) {
    if (format.code != code) continue;
    positive = format.positive;
    negative = format.negative;
    decimal = format.decimal;
    group = format.group;
  }
  auto [integer, fraction] = rounded_digits(amount, currency_digits(code));
  const std::size_t first_digit = integer.find_first_not_of('0');
  integer = first_digit == std::string::npos ? "0" : integer.substr(first_digit);
  const bool zero = integer == "0" && fraction.find_first_not_of('0') == std::string::npos;
  const bool is_negative = amount < 0 && !zero;

  std::string number = grouped(integer, row, group);
  if (!fraction.empty()) {
    number += decimal;
    number += fraction;
  }
  const std::string_view pattern = is_negative ? negative : positive;
  constexpr std::string_view kSign = "\u00A4";
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '#') {
      out += number;
      ++i;
      if (pattern.substr(i).starts_with(kSign) && needs_currency_spacing(first_char(symbol))) out += "\u00A0";
      continue;
    }
    if (pattern.substr(i).starts_with(kSign)) {
      out += symbol;
      i += kSign.size();
      if (i < pattern.size() && pattern[i] == '#' && needs_currency_spacing(last_char(symbol))) out += "\u00A0";
      continue;
    }
    out += pattern[i++];
  }
  return out;
}

std::string format_hours_minutes(std::int64_t minutes) {
  const std::int64_t hours = minutes / 60;
  const std::int64_t rest = minutes % 60;
  return fmt::format("{:02}:{:02}", hours, rest);
}

const LocaleFormat* find_locale(std::string_view key) {
  const auto rows = locales();
  auto it = std::lower_bound(rows.begin(), rows.end(), key,
                             [](const LocaleFormat& row, std::string_view k) { return row.key < k; });
  return it != rows.end() && it->key == key ? &*it : nullptr;
}

const LocaleFormat& resolve_locale(std::string_view tag) {
  const std::vector<std::string_view> parts = split_subtags(tag);
  const std::string_view language = current_language(parts.front());
  std::string whole(language);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    whole += '-';
    whole += parts[i];
  }
  std::vector<std::string> candidates{std::move(whole)};
  if (parts.size() >= 3) {
    candidates.push_back(fmt::format("{}-{}", language, parts[2]));
    candidates.push_back(fmt::format("{}-{}", language, parts[1]));
  }
  candidates.emplace_back(language);
  for (const std::string& candidate : candidates) {
    if (const LocaleFormat* row = find_locale(candidate)) return *row;
  }
  return *find_locale("en");
}

std::string format_pattern(std::string_view pattern, const tavo_core::Date& date, std::uint32_t seconds_of_day,
                           std::span<const std::string_view> day_periods) {
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\'') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      // Quoted text up to the next single quote; a doubled quote inside stays one quote.
      ++i;
      while (i < pattern.size()) {
        if (pattern[i] != '\'') {
          out += pattern[i++];
        } else if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
          out += '\'';
          i += 2;
        } else {
          ++i;
          break;
        }
      }
      continue;
    }
    if (is_ascii_letter(c)) {
      std::size_t run = 1;
      while (i + run < pattern.size() && pattern[i + run] == c) ++run;
      append_field(out, c, run, date, seconds_of_day, day_periods);
      i += run;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

std::string format_time(const LocaleFormat& row, const tavo_core::calc::calendar::LocalDateTime& local,
                        bool uses_24_hour_clock) {
  return format_pattern(uses_24_hour_clock ? row.time_24h : row.time_12h, local.date, local.seconds_of_day,
                        row.day_periods);
}

std::string format_date(const tavo_core::calc::calendar::LocalDateTime& local, const tavo_core::locale::Locale& locale) {
  const LocaleFormat& row = resolve_locale(locale.tag);
  const std::string date = format_pattern(row.short_date, local.date, 0, row.day_periods);
  const std::string time = format_time(row, local, locale.uses_24_hour_clock);
  std::string text(row.date_time);
  replace_all(text, "{1}", date);
  replace_all(text, "{0}", time);
  return text;
}

}  // namespace tavo_reports::locale_fmt
