#include "tavo_core/time.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "tavo_core/unicode.hpp"
#include "time_forms.hpp"

namespace tavo_core {

namespace {

constexpr double kNanosPerSecondF = 1e9;

// A left-to-right reader over the trimmed time stamp text.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }

  bool take(char c) {
    if (at_end() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  bool take(std::string_view s) {
    if (text_.substr(pos_, s.size()) != s) return false;
    pos_ += s.size();
    return true;
  }

  // Exactly `n` ASCII digits.
  std::optional<std::int64_t> digits(std::size_t n) {
    if (text_.size() - pos_ < n) return std::nullopt;
    std::int64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    pos_ += n;
    return v;
  }

  // Between `min` and `max` ASCII digits, as many as there are.
  std::optional<std::int64_t> digits_between(std::size_t min, std::size_t max) {
    std::size_t n = 0;
    while (n < max && pos_ + n < text_.size() && text_[pos_ + n] >= '0' && text_[pos_ + n] <= '9') ++n;
    if (n < min) return std::nullopt;
    return digits(n);
  }

  // A full stop and one or more digits, of which the first nine count; 0 when absent.
  // Nothing when the full stop has no digit after it.
  std::optional<std::uint32_t> fraction() {
    if (!take('.')) return 0u;
    std::uint32_t nanos = 0;
    std::size_t n = 0;
    while (!at_end() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      if (n < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(text_[pos_] - '0');
      ++n;
      ++pos_;
    }
    if (n == 0) return std::nullopt;
    for (; n < 9; ++n) nanos *= 10;
    return nanos;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Year: four digits, or a sign and at least four digits (years outside 0 to 9999, as
// format_db_timestamp writes them). RFC 3339 allows only the four-digit form.
std::optional<std::int64_t> read_year(Scanner& s, bool allow_sign) {
  if (allow_sign) {
    if (s.take('+')) return s.digits_between(4, 9);
    if (s.take('-')) {
      auto v = s.digits_between(4, 9);
      if (!v) return std::nullopt;
      return -*v;
    }
  }
  return s.digits(4);
}

// "YYYY-MM-DD", a separator, "HH:MM:SS" and an optional fraction, as written (no offset).
std::optional<Instant> read_date_time(Scanner& s, bool allow_sign, std::string_view separators) {
  const auto year = read_year(s, allow_sign);
  if (!year || !s.take('-')) return std::nullopt;
  const auto month = s.digits(2);
  if (!month || !s.take('-')) return std::nullopt;
  const auto day = s.digits(2);
  if (!day) return std::nullopt;
  if (!std::any_of(separators.begin(), separators.end(), [&](char c) { return s.take(c); })) return std::nullopt;
  const auto hour = s.digits(2);
  if (!hour || !s.take(':')) return std::nullopt;
  const auto minute = s.digits(2);
  if (!minute || !s.take(':')) return std::nullopt;
  const auto second = s.digits(2);
  if (!second) return std::nullopt;
  const auto nanos = s.fraction();
  if (!nanos) return std::nullopt;
  if (*year < Date::kMinYear || *year > Date::kMaxYear) return std::nullopt;
  return Instant::from_civil(static_cast<std::int32_t>(*year), static_cast<unsigned>(*month),
                             static_cast<unsigned>(*day), static_cast<unsigned>(*hour),
                             static_cast<unsigned>(*minute), static_cast<unsigned>(*second), *nanos);
}

// The store's own forms: no offset, read as UTC.
std::optional<Instant> parse_naive(std::string_view text) {
  Scanner s(text);
  auto local = read_date_time(s, true, " T");
  if (!local || !s.at_end()) return std::nullopt;
  return local;
}

// An offset such as "Z", "+02:00" or "-05:30" (the minus may be U+2212), in seconds east.
std::optional<std::int64_t> read_offset(Scanner& s) {
  if (s.take('Z') || s.take('z')) return 0;
  int sign = 0;
  if (s.take('+')) {
    sign = 1;
  } else if (s.take('-') || s.take("\u2212")) {
    sign = -1;
  } else {
    return std::nullopt;
  }
  const auto hours = s.digits(2);
  if (!hours || !s.take(':')) return std::nullopt;
  const auto minutes = s.digits(2);
  if (!minutes || *minutes >= 60) return std::nullopt;
  const std::int64_t total = *hours * 3600 + *minutes * 60;
  if (total >= Instant::kSecondsPerDay) return std::nullopt;
  return sign * total;
}

std::optional<Instant> parse_rfc3339(std::string_view text) {
  Scanner s(text);
  auto local = read_date_time(s, false, " Tt");
  if (!local) return std::nullopt;
  const auto offset = read_offset(s);
  if (!offset || !s.at_end()) return std::nullopt;
  return local->plus_seconds(-*offset);
}

Instant instant_or(const std::optional<Instant>& value, const Instant& fallback) {
  return value ? *value : fallback;
}

}  // namespace

std::string format_iso_date(const Date& date) {
  // Years outside 0 to 9999 carry their sign so the text reads back.
  if (date.year() >= 0 && date.year() <= 9999) return fmt::format("{:04}-{:02}-{:02}", date.year(), date.month(), date.day());
  return fmt::format("{:+05}-{:02}-{:02}", date.year(), date.month(), date.day());
}

std::optional<std::string> civil_millis_text(const Date& day, unsigned hour, unsigned minute, unsigned second,
                                             unsigned millis, char between, std::string_view suffix) {
  if (day.year() < 0 || day.year() > 9999) return std::nullopt;
  std::string text;
  text.reserve(23 + suffix.size());
  auto digits = [&text](unsigned value, int count) {
    char out[4];
    for (int i = count - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
    text.append(out, static_cast<std::size_t>(count));
  };
  digits(static_cast<unsigned>(day.year()), 4);
  text += '-';
  digits(day.month(), 2);
  text += '-';
  digits(day.day(), 2);
  text += between;
  digits(hour, 2);
  text += ':';
  digits(minute, 2);
  text += ':';
  digits(second, 2);
  text += '.';
  digits(millis, 3);
  text += suffix;
  return text;
}

std::string format_db_timestamp(const Instant& instant) {
  const Date date = instant.date();
  const unsigned millis = static_cast<unsigned>(instant.nanos() / 1'000'000);
  if (auto text = civil_millis_text(date, instant.hour(), instant.minute(), instant.second(), millis, ' ')) {
    return std::move(*text);
  }
  return fmt::format("{} {:02}:{:02}:{:02}.{:03}", format_iso_date(date), instant.hour(), instant.minute(),
                     instant.second(), millis);
}

bool has_four_digit_year(const Instant& instant) {
  const auto year = instant.date().year();
  return year >= 0 && year <= 9999;
}

std::string format_rfc3339_utc(const Instant& instant) {
  std::string out = fmt::format("{}T{:02}:{:02}:{:02}", format_iso_date(instant.date()), instant.hour(),
                                instant.minute(), instant.second());
  const std::uint32_t nanos = instant.nanos();
  if (nanos != 0 && nanos % 1'000'000 == 0) out += fmt::format(".{:03}", nanos / 1'000'000);
  else if (nanos != 0 && nanos % 1'000 == 0) out += fmt::format(".{:06}", nanos / 1'000);
  else if (nanos != 0) out += fmt::format(".{:09}", nanos);
  out += 'Z';
  return out;
}

std::optional<Instant> parse_store_timestamp(std::string_view text) {
  // "YYYY-MM-DD HH:MM:SS.mmm"
  if (text.size() != 23) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  if (p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':' || p[19] != '.') return std::nullopt;
  static constexpr int kDigits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22};
  bool digits = true;
  for (int i : kDigits) digits &= static_cast<unsigned>(p[i] - '0') <= 9;
  if (!digits) return std::nullopt;
  auto two = [p](int i) { return static_cast<unsigned>((p[i] - '0') * 10 + (p[i + 1] - '0')); };
  return Instant::from_civil(static_cast<std::int32_t>(two(0) * 100 + two(2)), two(5), two(8), two(11), two(14),
                             two(17), (static_cast<std::uint32_t>(p[20] - '0') * 100 + two(21)) * 1'000'000);
}

namespace time_forms {

std::optional<Instant> read_any_form(std::string_view text) {
  const std::string_view trimmed = unicode::trim(text);
  if (auto naive = parse_naive(trimmed)) return naive;
  return parse_rfc3339(trimmed);
}

}  // namespace time_forms

std::optional<Instant> parse_db_timestamp(std::string_view text) {
  // Nearly every stored text is in the store's own form; it needs neither the trim nor the scanner.
  if (auto exact = parse_store_timestamp(text)) return exact;
  return time_forms::read_any_form(text);
}

Instant truncate_to_millis(const Instant& instant) {
  return instant_or(Instant::from_unix_millis(instant.unix_millis()), instant);
}

double seconds_between(const Instant& first, const Instant& second) {
  std::int64_t secs = second.unix_seconds() - first.unix_seconds();
  std::int64_t nanos = static_cast<std::int64_t>(second.nanos()) - static_cast<std::int64_t>(first.nanos());
  // Give both parts the sign of the whole difference.
  if (secs > 0 && nanos < 0) {
    --secs;
    nanos += Instant::kNanosPerSecond;
  } else if (secs < 0 && nanos > 0) {
    ++secs;
    nanos -= Instant::kNanosPerSecond;
  }
  return static_cast<double>(secs) + static_cast<double>(nanos) / kNanosPerSecondF;
}

double span_seconds(const Span& span) { return seconds_between(span.start, span.end); }

Instant add_seconds_f64(const Instant& instant, double seconds) {
  if (!std::isfinite(seconds)) return instant;
  constexpr double kLimit = 4611686018427387904.0;  // 2^62 microseconds
  const double micros = std::clamp(std::round(seconds * 1e6), -kLimit, kLimit);
  return instant_or(instant.plus_micros(static_cast<std::int64_t>(micros)), instant);
}

Date add_months_clamped(const Date& date, std::int32_t months) {
  const std::int64_t index = static_cast<std::int64_t>(date.year()) * 12 + (date.month() - 1) + months;
  std::int64_t year = index / 12;
  std::int64_t month0 = index % 12;
  if (month0 < 0) {
    month0 += 12;
    --year;
  }
  if (year < Date::kMinYear || year > Date::kMaxYear) return date;
  const auto y = static_cast<std::int32_t>(year);
  const auto m = static_cast<unsigned>(month0 + 1);
  // The month's real length: days_in_month's fallback of 30 at the range's last December
  // must not cut a 31st.
  unsigned length = 31;
  while (!Date::from_ymd(y, m, length)) --length;
  return Date::from_ymd(y, m, std::min(date.day(), length)).value_or(date);
}

unsigned days_in_month(std::int32_t year, unsigned month) {
  if (month < 1 || month > 12) return 30;
  const auto first = Date::from_ymd(year, month, 1);
  if (!first) return 30;
  const auto next = month == 12 ? (year < Date::kMaxYear ? Date::from_ymd(year + 1, 1, 1) : std::nullopt)
                                : Date::from_ymd(year, month + 1, 1);
  if (!next) return 30;
  return static_cast<unsigned>(next->days_since_epoch() - first->days_since_epoch());
}

Instant clamp_instant(const Instant& lower, const Instant& value, const Instant& upper) {
  return std::min(std::max(lower, value), upper);
}

Instant clamp_to_recent_window(const Instant& now, double window_seconds, const Instant& value) {
  const Instant window_start = add_seconds_f64(now, -window_seconds);
  return std::min(std::max(value, window_start), now);
}

bool is_heartbeat_stale(const std::optional<Instant>& last_heartbeat, const std::optional<Instant>& start,
                        const Instant& now, double limit_seconds) {
  if (!start) return false;
  const Instant reference = last_heartbeat ? *last_heartbeat : *start;
  return seconds_between(reference, now) > limit_seconds;
}

bool backup_is_due(const std::optional<Instant>& last_backup, const Instant& now, std::int32_t interval_days) {
  if (!last_backup) return true;
  const double interval = static_cast<double>(std::max(interval_days, 1)) * Instant::kSecondsPerDay;
  return interval <= seconds_between(*last_backup, now);
}

std::optional<std::int64_t> untracked_minutes(const std::optional<Instant>& since, bool suppressed,
                                              const Instant& now) {
  if (!since || suppressed) return std::nullopt;
  // Differences are bounded by the date range, so the minutes always fit.
  const auto whole = static_cast<std::int64_t>(std::trunc(seconds_between(*since, now) / 60.0));
  if (whole < 1) return std::nullopt;
  return whole;
}

}  // namespace tavo_core
