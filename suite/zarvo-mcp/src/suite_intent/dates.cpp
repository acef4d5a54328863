#include "suite_intent/dates.hpp"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "tavo_core/unicode.hpp"

namespace zarvo_mcp::suite_intent {
namespace {

using tavo_core::Date;
using tavo_core::Instant;

constexpr std::int64_t kHour = 3600;
constexpr std::uint32_t kNineOClock = 9 * 3600;

Instant shifted(const Instant& at, std::int64_t seconds) {
  // Intent dates stay within days of the present; leaving the range is a broken invariant.
  const auto moved = at.plus_seconds(seconds);
  if (!moved) std::abort();
  return *moved;
}

Date last_sunday(std::int32_t year, unsigned month) {
  Date day = *Date::from_ymd(year, month, 31);
  while (day.weekday() != 1) day = *day.plus_days(-1);
  return day;
}

// Reads exactly `count` digits (1 or 2 when `count` is 0) at `at`; advances it.
std::optional<unsigned> digits(std::string_view text, std::size_t& at, unsigned count) {
  const std::size_t start = at;
  const std::size_t most = count == 0 ? 2 : count;
  while (at < text.size() && at - start < most && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  if (at == start || (count != 0 && at - start != count)) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = start; i < at; ++i) value = value * 10 + static_cast<unsigned>(text[i] - '0');
  return value;
}

bool take(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// "YYYY-M-D" at `at`.
std::optional<Date> read_date_part(std::string_view text, std::size_t& at) {
  const auto year = digits(text, at, 4);
  if (!year || !take(text, at, '-')) return std::nullopt;
  const auto month = digits(text, at, 0);
  if (!month || !take(text, at, '-')) return std::nullopt;
  const auto day = digits(text, at, 0);
  if (!day) return std::nullopt;
  return Date::from_ymd(static_cast<std::int32_t>(*year), *month, *day);
}

// "H:MM" (and ":SS" when asked for) at `at`; seconds of the day.
std::optional<std::uint32_t> read_time_part(std::string_view text, std::size_t& at, bool with_seconds) {
  const auto hour = digits(text, at, 0);
  if (!hour || !take(text, at, ':')) return std::nullopt;
  const auto minute = digits(text, at, 0);
  if (!minute || *hour > 23 || *minute > 59) return std::nullopt;
  unsigned second = 0;
  if (with_seconds) {
    if (!take(text, at, ':')) return std::nullopt;
    const auto s = digits(text, at, 0);
    if (!s || *s > 59) return std::nullopt;
    second = *s;
  }
  return *hour * 3600 + *minute * 60 + second;
}

std::optional<FixedTime> read_rfc3339(std::string_view text) {
  std::size_t at = 0;
  const auto date = read_date_part(text, at);
  if (!date || at >= text.size() || (text[at] != 'T' && text[at] != 't' && text[at] != ' ')) return std::nullopt;
  ++at;
  const auto seconds = read_time_part(text, at, true);
  if (!seconds) return std::nullopt;
  if (take(text, at, '.')) {
    const std::size_t start = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    if (at == start) return std::nullopt;
  }
  std::int32_t offset = 0;
  if (take(text, at, 'Z') || take(text, at, 'z')) {
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const int sign = text[at++] == '-' ? -1 : 1;
    const auto hours = digits(text, at, 2);
    if (!hours || !take(text, at, ':')) return std::nullopt;
    const auto minutes = digits(text, at, 2);
    if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    offset = sign * static_cast<std::int32_t>(*hours * 3600 + *minutes * 60);
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  const auto local = Instant::from_parts(*date, *seconds, 0);
  if (!local) return std::nullopt;
  return FixedTime{shifted(*local, -offset), offset};
}

// A Berlin wall clock in one of the three local forms, the whole text.
std::optional<Instant> read_local(std::string_view text) {
  struct Form {
    char separator;
    bool seconds;
  };
  for (const Form form : {Form{'T', true}, Form{'T', false}, Form{' ', false}}) {
    std::size_t at = 0;
    const auto date = read_date_part(text, at);
    if (!date || !take(text, at, form.separator)) continue;
    const auto seconds = read_time_part(text, at, form.seconds);
    if (seconds && at == text.size()) return Instant::from_parts(*date, *seconds, 0);
  }
  return std::nullopt;
}

std::optional<Date> read_plain_date(std::string_view text) {
  std::size_t at = 0;
  const auto date = read_date_part(text, at);
  if (!date || at != text.size()) return std::nullopt;
  return date;
}

// The words of the lower-cased text, split at every white-space character.
std::vector<std::string> words_of(std::string_view text) {
  const std::string lower = tavo_core::unicode::to_lower(text);
  std::vector<std::string> words;
  std::string current;
  const auto* bytes = reinterpret_cast<const uint8_t*>(lower.data());
  const auto length = static_cast<int32_t>(lower.size());
  for (int32_t i = 0; i < length;) {
    const int32_t begin = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && tavo_core::unicode::is_white_space(static_cast<char32_t>(c))) {
      if (!current.empty()) words.push_back(std::move(current));
      current.clear();
    } else {
      current.append(lower, static_cast<std::size_t>(begin), static_cast<std::size_t>(i - begin));
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

// The date a day word names, relative to today; weekdays never reach into the future.
std::optional<Date> day_word(std::string_view word, const Date& today) {
  struct Word {
    std::string_view de;
    std::string_view en;
    int shift;
  };
  static constexpr std::array<Word, 4> kRelative = {
      Word{"heute", "today", 0}, Word{"morgen", "tomorrow", 1}, Word{"gestern", "yesterday", -1},
      Word{"vorgestern", "", -2}};
  for (const auto& w : kRelative)
    if (word == w.de || (!w.en.empty() && word == w.en)) return today.plus_days(w.shift);
  // Date::weekday(): 1 = Sunday ... 7 = Saturday.
  static constexpr std::array<Word, 7> kWeekdays = {
      Word{"sonntag", "sunday", 1},      Word{"montag", "monday", 2}, Word{"dienstag", "tuesday", 3},
      Word{"mittwoch", "wednesday", 4},  Word{"donnerstag", "thursday", 5}, Word{"freitag", "friday", 6},
      Word{"samstag", "saturday", 7}};
  for (const auto& w : kWeekdays)
    if (word == w.de || word == w.en) return today.plus_days(-((static_cast<int>(today.weekday()) - w.shift + 7) % 7));
  return std::nullopt;
}

// The hour or "H:MM" of the word after the day word; nothing for anything else.
std::optional<std::uint32_t> time_word(std::string word) {
  while (!word.empty() && word.back() == 'h') word.pop_back();
  std::size_t at = 0;
  if (const auto seconds = read_time_part(word, at, false); seconds && at == word.size()) return seconds;
  std::string_view hour = word;
  if (hour.starts_with('+')) hour.remove_prefix(1);
  if (hour.empty() || !std::all_of(hour.begin(), hour.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  if (hour.size() > 2) return std::nullopt;
  const unsigned value = static_cast<unsigned>(std::stoi(std::string(hour)));
  if (value >= 24) return std::nullopt;
  return value * 3600;
}

Date berlin_today(const Instant& now) { return shifted(now, berlin_offset(now)).date(); }

FixedTime at_nine(const Date& date) { return berlin_to_fixed(*Instant::from_parts(date, kNineOClock, 0)); }

FixedTime moved(const FixedTime& time, std::int64_t seconds) { return {shifted(time.utc, seconds), time.offset}; }

void add_assumed(std::vector<std::string>& assumed, const std::string& name) {
  if (std::find(assumed.begin(), assumed.end(), name) == assumed.end()) assumed.push_back(name);
}

}  // namespace

bool lists_name(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

Instant FixedTime::local() const { return shifted(utc, offset); }

std::int32_t berlin_offset(const Instant& utc) {
  const std::int32_t year = utc.date().year();
  const auto summer_starts = *Instant::from_parts(last_sunday(year, 3), 3600, 0);
  const auto summer_ends = *Instant::from_parts(last_sunday(year, 10), 3600, 0);
  return utc >= summer_starts && utc < summer_ends ? 7200 : 3600;
}

FixedTime berlin_to_fixed(const Instant& wall) {
  const Instant summer = shifted(wall, -2 * kHour);
  if (berlin_offset(summer) == 7200) return {summer, 7200};
  const Instant winter = shifted(wall, -kHour);
  if (berlin_offset(winter) == 3600) return {winter, 3600};
  return {winter, berlin_offset(winter)};
}

bool reads_as_rfc3339(std::string_view text) { return read_rfc3339(text).has_value(); }

DateTimeRead read_date_time(std::string_view text, const Instant& now) {
  const auto s = tavo_core::unicode::trim(text);
  if (auto fixed = read_rfc3339(s)) return {fixed, std::nullopt};
  if (auto wall = read_local(s)) return {berlin_to_fixed(*wall), std::nullopt};
  if (auto date = read_plain_date(s)) return {std::nullopt, date};
  const auto words = words_of(s);
  if (words.empty()) return {};
  const auto date = day_word(words[0], berlin_today(now));
  if (!date) return {};
  const auto time = words.size() > 1 ? time_word(words[1]) : std::nullopt;
  if (!time) return {std::nullopt, date};
  return {berlin_to_fixed(*Instant::from_parts(*date, *time, 0)), std::nullopt};
}

std::string format_fixed(const FixedTime& time) {
  const Instant local = time.local();
  const Date date = local.date();
  const std::int32_t magnitude = time.offset < 0 ? -time.offset : time.offset;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", date.year(), date.month(), date.day(),
                     local.hour(), local.minute(), local.second(), time.offset < 0 ? '-' : '+', magnitude / 3600,
                     magnitude / 60 % 60);
}

std::vector<std::string> date_time_params(const nlohmann::json& properties) {
  std::vector<std::string> names;
  if (!properties.is_object()) return names;
  for (const auto& [name, schema] : properties.items()) {
    if (!schema.is_object()) continue;
    const auto format = schema.find("format");
    if (format != schema.end() && *format == "date-time") names.push_back(name);
  }
  return names;
}

bool complete_times(TimeCompletion& work, const nlohmann::json& properties, const std::vector<std::string>& required,
                    std::optional<std::int64_t> duration_minutes, const Instant& now) {
  const auto names = date_time_params(properties);
  std::map<std::string, Date> dates;
  for (const auto& name : names) {
    const auto value = work.params.find(name);
    if (value == work.params.end() || !value->is_string()) continue;
    const auto read = read_date_time(value->get_ref<const std::string&>(), now);
    if (read.time) work.resolved[name] = *read.time;
    else if (read.date) dates[name] = *read.date;
    else return false;
  }
  const bool start_and_end = lists_name(names, "start") && lists_name(names, "end");
  const std::int64_t d = duration_minutes ? *duration_minutes * 60 : kHour;
  const bool completes = start_and_end && (lists_name(required, "start") || lists_name(required, "end") ||
                                           duration_minutes || !work.resolved.empty() || !dates.empty());
  if (completes) {
    // Two dates without times: an end before the start is no entry; the same day is one entry
    // of the duration that starts as a lone start date would.
    bool same_day = false;
    if (dates.contains("start") && dates.contains("end")) {
      if (dates["end"] < dates["start"]) return false;
      same_day = dates["end"] == dates["start"];
      if (same_day) dates.erase("end");
    }
    std::optional<Date> taken;
    if (auto it = dates.find("start"); it != dates.end()) {
      taken = it->second;
      dates.erase(it);
    } else if (auto end = dates.find("end"); end != dates.end()) {
      taken = end->second;
      dates.erase(end);
    }
    const bool has_start = work.resolved.contains("start");
    const bool has_end = work.resolved.contains("end");
    if (has_start && !has_end) {
      work.resolved["end"] = moved(work.resolved["start"], d);
      if (!duration_minutes) add_assumed(work.assumed, "end");
    } else if (has_end && !has_start) {
      work.resolved["start"] = moved(work.resolved["end"], -d);
      if (!duration_minutes) add_assumed(work.assumed, "start");
    } else if (!has_start && !has_end) {
      if (taken && *taken != berlin_today(now)) {
        work.resolved["start"] = at_nine(*taken);
        work.resolved["end"] = moved(work.resolved["start"], d);
      } else {
        const auto minute = *Instant::from_unix(now.unix_seconds() / 60 * 60);
        work.resolved["end"] = FixedTime{minute, berlin_offset(minute)};
        work.resolved["start"] = moved(work.resolved["end"], -d);
      }
      add_assumed(work.assumed, "start");
      if (!duration_minutes || same_day) add_assumed(work.assumed, "end");
    }
  }
  for (const auto& [name, date] : dates) {
    work.resolved[name] = at_nine(date);
    add_assumed(work.assumed, name);
  }
  const auto start = work.resolved.find("start");
  const auto end = work.resolved.find("end");
  if (start != work.resolved.end() && end != work.resolved.end() && !(start->second.utc < end->second.utc)) return false;
  for (const auto& [name, time] : work.resolved) work.params[name] = format_fixed(time);
  return true;
}

}  // namespace zarvo_mcp::suite_intent
