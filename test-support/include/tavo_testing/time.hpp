#pragma once
// Instants and zones shared by the tests of every library: UTC readings, a zone's calendar,
// the Berlin zone most tests use, and a wall-clock time in a zone as an instant.

#include <cstdint>

#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/instant.hpp"

namespace tavo_testing {

// The UTC instant of a civil reading; the test's own typo fails loudly.
inline tavo_core::Instant utc(std::int32_t year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
                              unsigned second = 0, std::uint32_t nanos = 0) {
  return tavo_core::Instant::from_civil(year, month, day, hour, minute, second, nanos).value();
}

// The calendar of a zone of the tz database (first weekday 2 = Monday unless given).
inline tavo_core::calc::calendar::Calendar calendar(const char* zone, std::uint8_t first_weekday = 2) {
  return tavo_core::calc::calendar::Calendar::from_zone_name(zone, first_weekday).value();
}

inline tavo_core::calc::calendar::Calendar berlin_calendar() { return calendar("Europe/Berlin"); }
inline const date::time_zone* berlin_zone() { return berlin_calendar().zone; }

// The UTC instant of a wall-clock time in the calendar's zone (a skipped reading lands after
// the change, a repeated one on the earlier instant).
inline tavo_core::Instant local(const tavo_core::calc::calendar::Calendar& cal, int year, unsigned month, unsigned day,
                                unsigned hour = 0, unsigned minute = 0, unsigned second = 0) {
  return tavo_core::calc::calendar::local_to_utc(
      cal, tavo_core::calc::calendar::LocalDateTime{tavo_core::Date::from_ymd(year, month, day).value(),
                                                    hour * 3600 + minute * 60 + second, 0});
}

}  // namespace tavo_testing
