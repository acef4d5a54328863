#pragma once
// The user's local calendar: turning instants into wall-clock readings in an IANA zone and
// back (also across daylight-saving changes), moving by calendar units and finding the
// bounds of the hour, day, week, month or year that holds an instant. Instants stay UTC
// everywhere else; this is the one place where the zone enters.

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tavo_core/instant.hpp"
#include "tavo_core/time.hpp"

namespace date {
class time_zone;
}

namespace tavo_core::calc::calendar {

enum class CalendarUnit : std::uint8_t { hour = 0, day = 1, week = 2, month = 3, year = 4 };

// A wall-clock reading without zone.
struct LocalDateTime {
  Date date;
  std::uint32_t seconds_of_day = 0;  // 0 to 86,399
  std::uint32_t nanos = 0;           // 0 to 999,999,999

  // Nothing when a field is out of range.
  static std::optional<LocalDateTime> from_civil(std::int32_t year, unsigned month, unsigned day, unsigned hour,
                                                 unsigned minute, unsigned second, std::uint32_t nanos = 0);
  unsigned hour() const { return seconds_of_day / 3600; }
  unsigned minute() const { return seconds_of_day / 60 % 60; }
  unsigned second() const { return seconds_of_day % 60; }

  friend auto operator<=>(const LocalDateTime&, const LocalDateTime&) = default;
  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// The zone and first weekday (1 = Sunday ... 7 = Saturday) handed to every operation.
// Zones come from the tz database and live as long as the process; no zone reads as UTC.
struct Calendar {
  const date::time_zone* zone = nullptr;
  std::uint8_t first_weekday = 1;

  // Nothing when the name (exact, case-sensitive) is no zone of the database.
  static std::optional<Calendar> from_zone_name(std::string_view name, std::uint8_t first_weekday);
  static Calendar utc(std::uint8_t first_weekday);
  // The zone's IANA name ("UTC" without a zone).
  std::string_view zone_name() const;
};

// The wall-clock reading of the instant in the calendar's zone.
LocalDateTime to_local(const Calendar& calendar, const Instant& instant);

// to_local for many instants in turn: remembers the stretch of the zone's data that held the
// last instant, so that an instant in the same stretch needs no lookup. Gives what to_local
// gives; one per loop, not shared between threads.
class LocalClock {
 public:
  explicit LocalClock(const Calendar& calendar) : calendar_(calendar) {}
  LocalDateTime to_local(const Instant& instant);
  // The start of the instant's local hour, as period_bounds gives it.
  Instant hour_start(const Instant& instant);

 private:
  Calendar calendar_;
  std::int64_t begin_ = 0;
  std::int64_t end_ = 0;  // [begin, end) in seconds since 1970; empty before the first lookup
  std::int64_t offset_ = 0;
};

// The instant of a wall-clock reading: a repeated reading takes the earlier instant; a
// skipped one takes the offset from before the change, landing after it by the gap.
Instant local_to_utc(const Calendar& calendar, const LocalDateTime& local);

// Local midnight of the instant's local date.
Instant local_day_start(const Calendar& calendar, const Instant& instant);

// Days of the instant's local month.
unsigned local_days_in_month(const Calendar& calendar, const Instant& instant);

// Hours move by elapsed time; days, weeks, months and years keep the local time of day
// (months and years clamp the day to the new month's length).
Instant add_in_zone(const Calendar& calendar, CalendarUnit unit, std::int32_t amount, const Instant& instant);

// 1 = Sunday ... 7 = Saturday of the instant's local date.
unsigned local_weekday(const Calendar& calendar, const Instant& instant);

// Whether both instants fall on the same local date.
bool same_local_day(const Calendar& calendar, const Instant& a, const Instant& b);

// The period of `unit` that holds the instant, from its local start to the start of the
// next period (exclusive); weeks start on the calendar's first weekday.
Span period_bounds(const Calendar& calendar, CalendarUnit unit, const Instant& instant);

}  // namespace tavo_core::calc::calendar
