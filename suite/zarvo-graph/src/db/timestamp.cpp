#include "zarvo_graph/db/timestamp.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

#include "path_text.hpp"
#include "tavo_core/unicode.hpp"

namespace zarvo_graph::db {
namespace {

using tavo_core::Instant;

constexpr std::int64_t kNanosPerMilli = 1'000'000;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

using tavo_core::unicode::trim;

// A small cursor over the text being parsed.
struct Cursor {
  std::string_view s;
  std::size_t i = 0;

  bool done() const { return i == s.size(); }
  bool eat(char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  bool eat_any(std::string_view set) {
    if (i < s.size() && set.find(s[i]) != std::string_view::npos) {
      ++i;
      return true;
    }
    return false;
  }
  // Between min and max digits.
  std::optional<std::int64_t> number(std::size_t min, std::size_t max) {
    std::size_t n = 0;
    std::int64_t v = 0;
    while (i < s.size() && n < max && std::isdigit(static_cast<unsigned char>(s[i]))) {
      v = v * 10 + (s[i] - '0');
      ++i;
      ++n;
    }
    if (n < min) return std::nullopt;
    return v;
  }
};

struct Fields {
  std::int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, nanos = 0;
  std::int64_t offset_seconds = 0;
};

bool parse_date(Cursor& c, Fields& f, bool strict) {
  const bool negative = !strict && c.eat('-');
  if (!negative && !strict) (void)c.eat('+');
  auto y = c.number(4, strict ? 4 : 6);
  if (!y || !c.eat('-')) return false;
  auto m = c.number(strict ? 2 : 1, 2);
  if (!m || !c.eat('-')) return false;
  auto d = c.number(strict ? 2 : 1, 2);
  if (!d) return false;
  f.year = negative ? -*y : *y;
  f.month = *m;
  f.day = *d;
  return true;
}

bool parse_hm(Cursor& c, Fields& f, bool strict) {
  auto h = c.number(strict ? 2 : 1, 2);
  if (!h || !c.eat(':')) return false;
  auto m = c.number(strict ? 2 : 1, 2);
  if (!m) return false;
  f.hour = *h;
  f.minute = *m;
  return true;
}

// ":%S" and an optional fraction of any length, of which nine digits count.
bool parse_seconds(Cursor& c, Fields& f, bool strict) {
  if (!c.eat(':')) return false;
  auto sec = c.number(strict ? 2 : 1, 2);
  if (!sec) return false;
  f.second = *sec;
  if (c.eat('.')) {
    std::size_t n = 0;
    std::int64_t nanos = 0;
    while (!c.done() && std::isdigit(static_cast<unsigned char>(c.s[c.i]))) {
      if (n < 9) nanos = nanos * 10 + (c.s[c.i] - '0');
      ++n;
      ++c.i;
    }
    if (n == 0) return false;
    for (std::size_t k = n; k < 9; ++k) nanos *= 10;
    f.nanos = nanos;
  }
  return true;
}

std::optional<Instant> to_instant(const Fields& f) {
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23 || f.minute > 59 || f.second > 59)
    return std::nullopt;
  if (f.year < tavo_core::Date::kMinYear || f.year > tavo_core::Date::kMaxYear) return std::nullopt;
  auto local = Instant::from_civil(static_cast<std::int32_t>(f.year), static_cast<unsigned>(f.month),
                                   static_cast<unsigned>(f.day), static_cast<unsigned>(f.hour),
                                   static_cast<unsigned>(f.minute), static_cast<unsigned>(f.second),
                                   static_cast<std::uint32_t>(f.nanos));
  if (!local) return std::nullopt;
  if (f.offset_seconds == 0) return local;
  return Instant::from_unix(local->unix_seconds() - f.offset_seconds, local->nanos());
}

// "%Y-%m-%d<sep>%H:%M:%S%.f", with the seconds optional when allow_no_seconds.
std::optional<Instant> parse_naive(std::string_view text, char sep, bool with_seconds) {
  Cursor c{text};
  Fields f;
  if (!parse_date(c, f, false) || !c.eat(sep) || !parse_hm(c, f, false)) return std::nullopt;
  if (with_seconds && !parse_seconds(c, f, false)) return std::nullopt;
  if (!c.done()) return std::nullopt;
  return to_instant(f);
}

}  // namespace

std::optional<Instant> parse_rfc3339(std::string_view text) {
  Cursor c{text};
  Fields f;
  if (!parse_date(c, f, true) || !c.eat_any("Tt ") || !parse_hm(c, f, true) || !parse_seconds(c, f, true))
    return std::nullopt;
  if (c.eat_any("Zz")) {
    f.offset_seconds = 0;
  } else {
    const bool plus = c.eat('+');
    if (!plus && !c.eat('-')) return std::nullopt;
    auto oh = c.number(2, 2);
    if (!oh || !c.eat(':')) return std::nullopt;
    auto om = c.number(2, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    f.offset_seconds = (plus ? 1 : -1) * (*oh * 3600 + *om * 60);
  }
  if (!c.done()) return std::nullopt;
  return to_instant(f);
}

namespace {

std::optional<Instant> parse_date_only(std::string_view text) {
  Cursor c{text};
  Fields f;
  if (!parse_date(c, f, false) || !c.done()) return std::nullopt;
  return to_instant(f);
}

std::optional<Instant> from_real_seconds(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double whole = std::floor(value);
  if (whole < -9.2e18 || whole > 9.2e18) return std::nullopt;
  double nanos = std::round((value - whole) * 1e9);
  nanos = std::clamp(nanos, 0.0, 999'999'999.0);
  return Instant::from_unix(static_cast<std::int64_t>(whole), static_cast<std::uint32_t>(nanos));
}

std::optional<int> column_index(const sqlite::Statement& row, std::string_view name) {
  for (int i = 0; i < row.column_count(); ++i)
    if (row.column_name(i) == name) return i;
  return std::nullopt;
}

}  // namespace

Instant to_suite_millis(const Instant& instant) {
  const double u = static_cast<double>(instant.unix_seconds());
  const double n = static_cast<double>(instant.nanos());
  const double m = std::floor(((u + n / 1'000'000'000.0) - 978'307'200.0 + 978'307'200.0) * 1000.0 + 0.5);
  if (!std::isfinite(m) || std::fabs(m) >= 9'000'000'000'000'000.0) return instant;
  const auto millis = static_cast<std::int64_t>(m);
  const std::int64_t seconds = floor_div(millis, 1000);
  const std::int64_t rest = millis - seconds * 1000;
  auto rounded = Instant::from_unix(seconds, static_cast<std::uint32_t>(rest * kNanosPerMilli));
  return rounded ? *rounded : instant;
}

std::string format_timestamp(const Instant& instant) {
  const Instant t = to_suite_millis(instant);
  const auto date = t.date();
  const std::int32_t y = date.year();
  const std::string year = (y >= 0 && y <= 9999) ? fmt::format("{:04}", y) : fmt::format("{:+05}", y);
  return fmt::format("{}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", year, date.month(), date.day(), t.hour(), t.minute(),
                     t.second(), t.nanos() / kNanosPerMilli);
}

std::optional<Instant> parse_timestamp_text(std::string_view text) {
  text = trim(text);
  if (auto t = parse_naive(text, ' ', true)) return t;
  if (auto t = parse_naive(text, 'T', true)) return t;
  return parse_rfc3339(text);
}

std::optional<Instant> timestamp_from_value(const sqlite::Statement& row, int column) {
  switch (row.column_type(column)) {
    case SQLITE_INTEGER: return Instant::from_unix(row.get_int64(column));
    case SQLITE_FLOAT: return from_real_seconds(row.get_double(column));
    case SQLITE_TEXT: {
      const std::string raw = row.get_text(column);
      if (!detail::is_valid_utf8(raw)) return std::nullopt;
      const std::string_view text = trim(raw);
      if (auto t = parse_timestamp_text(text)) return t;
      if (auto t = parse_naive(text, ' ', false)) return t;
      if (auto t = parse_naive(text, 'T', false)) return t;
      return parse_date_only(text);
    }
    default: return std::nullopt;
  }
}

sqlite::Result<Instant> timestamp_column(const sqlite::Statement& row, std::string_view name) {
  TAVO_ASSIGN_OR_RETURN(auto value, optional_timestamp_column(row, name));
  if (!value)
    return tavo_core::err(sqlite::SqliteError{SQLITE_MISMATCH, SQLITE_MISMATCH, fmt::format("column {} is not a date", name)});
  return *value;
}

sqlite::Result<std::optional<Instant>> optional_timestamp_column(const sqlite::Statement& row, std::string_view name) {
  auto index = column_index(row, name);
  if (!index) return tavo_core::err(sqlite::SqliteError{SQLITE_RANGE, SQLITE_RANGE, fmt::format("invalid column name: {}", name)});
  return timestamp_from_value(row, *index);
}

}  // namespace zarvo_graph::db
