#pragma once
// The one point-in-time type: a UTC date-time without zone (proleptic Gregorian date,
// seconds of the day, nanoseconds). Dates span about 262,000 years either side of year 0,
// far beyond std::chrono's nanosecond clock, so the fields are kept apart.

#include <compare>
#include <cstdint>
#include <optional>

namespace tavo_core {

// A proleptic Gregorian calendar date.
class Date {
 public:
  static constexpr std::int32_t kMinYear = -262143;
  static constexpr std::int32_t kMaxYear = 262142;

  constexpr Date() = default;  // 1970-01-01

  // Nothing when the fields do not form a date in the representable range.
  static std::optional<Date> from_ymd(std::int32_t year, unsigned month, unsigned day);
  // Days since 1970-01-01; nothing outside the representable range.
  static std::optional<Date> from_days(std::int64_t days_since_epoch);

  std::int32_t year() const { return year_; }
  unsigned month() const { return month_; }
  unsigned day() const { return day_; }
  std::int64_t days_since_epoch() const;
  // 1 = Sunday ... 7 = Saturday.
  unsigned weekday() const;
  // The date that many days later (earlier when negative); nothing outside the range.
  std::optional<Date> plus_days(std::int64_t days) const;

  friend auto operator<=>(const Date&, const Date&) = default;
  friend bool operator==(const Date&, const Date&) = default;

 private:
  constexpr Date(std::int32_t y, unsigned m, unsigned d) : year_(y), month_(m), day_(d) {}
  std::int32_t year_ = 1970;
  unsigned month_ = 1;
  unsigned day_ = 1;
};

bool is_leap_year(std::int32_t year);

class Instant {
 public:
  static constexpr std::uint32_t kSecondsPerDay = 86400;
  static constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;

  constexpr Instant() = default;  // 1970-01-01 00:00:00 UTC

  // Nothing when a field is out of range.
  static std::optional<Instant> from_parts(Date date, std::uint32_t seconds_of_day, std::uint32_t nanos);
  static std::optional<Instant> from_civil(std::int32_t year, unsigned month, unsigned day, unsigned hour,
                                           unsigned minute, unsigned second, std::uint32_t nanos = 0);
  // Seconds since 1970-01-01 00:00:00 UTC plus nanoseconds (0 to 999,999,999).
  static std::optional<Instant> from_unix(std::int64_t seconds, std::uint32_t nanos = 0);
  // Milliseconds since 1970-01-01 00:00:00 UTC; nothing outside the representable range.
  static std::optional<Instant> from_unix_millis(std::int64_t millis);
  // The system clock's current instant. Calculations never call this; callers pass "now".
  static Instant now();

  Date date() const { return date_; }
  std::uint32_t seconds_of_day() const { return seconds_; }
  std::uint32_t nanos() const { return nanos_; }
  unsigned hour() const { return seconds_ / 3600; }
  unsigned minute() const { return seconds_ / 60 % 60; }
  unsigned second() const { return seconds_ % 60; }
  // Whole seconds since 1970-01-01 00:00:00 UTC (the nanoseconds are not counted).
  std::int64_t unix_seconds() const;
  // Whole milliseconds since 1970-01-01 00:00:00 UTC, rounded towards earlier time.
  std::int64_t unix_millis() const;

  // Elapsed-time moves (negative amounts go back); nothing when the result leaves the range.
  std::optional<Instant> plus_seconds(std::int64_t seconds) const;
  std::optional<Instant> plus_micros(std::int64_t micros) const;
  std::optional<Instant> plus_nanos(std::int64_t nanos) const;

  friend auto operator<=>(const Instant&, const Instant&) = default;
  friend bool operator==(const Instant&, const Instant&) = default;

 private:
  Date date_;
  std::uint32_t seconds_ = 0;
  std::uint32_t nanos_ = 0;
};

}  // namespace tavo_core
