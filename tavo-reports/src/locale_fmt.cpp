#include "tavo_reports/locale_fmt.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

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

}  // namespace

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
