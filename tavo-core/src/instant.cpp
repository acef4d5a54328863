#include "tavo_core/instant.hpp"

#include <chrono>

namespace tavo_core {

namespace {

// Days from 1970-01-01 to a civil date, and back (Howard Hinnant's algorithms, which hold
// for any year in 64-bit arithmetic).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return Civil{y + (m <= 2), m, d};
}

// A value split into whole units (rounded towards minus infinity) and a non-negative rest.
struct FloorSplit {
  std::int64_t whole;
  std::int64_t rest;
};

FloorSplit floor_split(std::int64_t value, std::int64_t unit) {
  std::int64_t whole = value / unit;
  std::int64_t rest = value % unit;
  if (rest < 0) {
    rest += unit;
    --whole;
  }
  return {whole, rest};
}

unsigned month_length(std::int32_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

}  // namespace

namespace {

// `from` moved by whole seconds plus a nanosecond part of 0 to 999,999,999.
std::optional<Instant> shifted(const Instant& from, std::int64_t seconds, std::int64_t nanos) {
  std::int64_t sub = static_cast<std::int64_t>(from.nanos()) + nanos;
  if (sub >= Instant::kNanosPerSecond) {
    sub -= Instant::kNanosPerSecond;
    ++seconds;
  }
  std::int64_t target = 0;
  if (__builtin_add_overflow(from.unix_seconds(), seconds, &target)) return std::nullopt;
  return Instant::from_unix(target, static_cast<std::uint32_t>(sub));
}

}  // namespace

bool is_leap_year(std::int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

std::optional<Date> Date::from_ymd(std::int32_t year, unsigned month, unsigned day) {
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1) return std::nullopt;
  if (day > month_length(year, month)) return std::nullopt;
  return Date(year, month, day);
}

std::optional<Date> Date::from_days(std::int64_t days_since_epoch) {
  static const std::int64_t kMinDays = days_from_civil(kMinYear, 1, 1);
  static const std::int64_t kMaxDays = days_from_civil(kMaxYear, 12, 31);
  if (days_since_epoch < kMinDays || days_since_epoch > kMaxDays) return std::nullopt;
  const Civil c = civil_from_days(days_since_epoch);
  return Date(static_cast<std::int32_t>(c.year), c.month, c.day);
}

std::int64_t Date::days_since_epoch() const { return days_from_civil(year_, month_, day_); }

unsigned Date::weekday() const {
  // 1970-01-01 was a Thursday (5 when Sunday is 1).
  const std::int64_t days = days_since_epoch();
  const std::int64_t r = ((days + 4) % 7 + 7) % 7;  // 0 = Sunday
  return static_cast<unsigned>(r) + 1;
}

std::optional<Date> Date::plus_days(std::int64_t days) const {
  std::int64_t target = 0;
  if (__builtin_add_overflow(days_since_epoch(), days, &target)) return std::nullopt;
  return from_days(target);
}

std::optional<Instant> Instant::from_parts(Date date, std::uint32_t seconds_of_day, std::uint32_t nanos) {
  if (seconds_of_day >= kSecondsPerDay || nanos >= kNanosPerSecond) return std::nullopt;
  Instant i;
  i.date_ = date;
  i.seconds_ = seconds_of_day;
  i.nanos_ = nanos;
  return i;
}

std::optional<Instant> Instant::from_civil(std::int32_t year, unsigned month, unsigned day, unsigned hour,
                                           unsigned minute, unsigned second, std::uint32_t nanos) {
  auto date = Date::from_ymd(year, month, day);
  if (!date || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return from_parts(*date, hour * 3600 + minute * 60 + second, nanos);
}

std::optional<Instant> Instant::from_unix(std::int64_t seconds, std::uint32_t nanos) {
  std::int64_t days = seconds / kSecondsPerDay;
  std::int64_t rest = seconds % kSecondsPerDay;
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  auto date = Date::from_days(days);
  if (!date) return std::nullopt;
  return from_parts(*date, static_cast<std::uint32_t>(rest), nanos);
}

std::optional<Instant> Instant::from_unix_millis(std::int64_t millis) {
  const FloorSplit s = floor_split(millis, 1000);
  return from_unix(s.whole, static_cast<std::uint32_t>(s.rest) * 1'000'000);
}

Instant Instant::now() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  std::int64_t secs = ns / 1'000'000'000;
  std::int64_t frac = ns % 1'000'000'000;
  if (frac < 0) {
    frac += 1'000'000'000;
    --secs;
  }
  return from_unix(secs, static_cast<std::uint32_t>(frac)).value_or(Instant{});
}

std::int64_t Instant::unix_seconds() const { return date_.days_since_epoch() * kSecondsPerDay + seconds_; }

std::int64_t Instant::unix_millis() const { return unix_seconds() * 1000 + nanos_ / 1'000'000; }

std::optional<Instant> Instant::plus_seconds(std::int64_t seconds) const {
  return shifted(*this, seconds, 0);
}

std::optional<Instant> Instant::plus_micros(std::int64_t micros) const {
  const FloorSplit s = floor_split(micros, 1'000'000);
  return shifted(*this, s.whole, s.rest * 1000);
}

std::optional<Instant> Instant::plus_nanos(std::int64_t nanos) const {
  const FloorSplit s = floor_split(nanos, kNanosPerSecond);
  return shifted(*this, s.whole, s.rest);
}

}  // namespace tavo_core
