#include "tavo_core/calc/calendar.hpp"

#include "calc/footer_rule.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <string>

#include "tavo_core/zones.hpp"

namespace tavo_core::calc::calendar {

namespace {

constexpr std::int64_t kSecondsPerDay = Instant::kSecondsPerDay;

// Seconds since 1970-01-01 00:00:00 of a wall-clock reading, as if it were UTC.
std::int64_t local_seconds(const LocalDateTime& local) {
  return local.date.days_since_epoch() * kSecondsPerDay + local.seconds_of_day;
}

// The zone's total offset (standard plus daylight saving) in force at a UTC instant; past the
// zone's last listed transition, by the rule of its file's footer. With it the span of the
// zone's listed data, in seconds since 1970, over which that offset holds; the span is empty
// where the footer rule or unreadable data decided.
struct OffsetSpan {
  std::int64_t offset = 0;
  std::int64_t begin = 0;
  std::int64_t end = 0;
};

OffsetSpan offset_span_at(const date::time_zone* zone, std::int64_t unix_seconds) {
  if (zone == nullptr) return {0, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
  try {
    const date::sys_seconds at{std::chrono::seconds{unix_seconds}};
    const auto info = zone->get_info(at);
    if (footer_rule::is_after_last_transition(info)) {
      if (const auto ruled = footer_rule::info_by_rule(*zone, at)) return {ruled->offset.count(), 0, 0};
      return {info.offset.count(), 0, 0};
    }
    return {info.offset.count(), info.begin.time_since_epoch().count(), info.end.time_since_epoch().count()};
  } catch (const std::exception&) {
    return {};  // zone data that cannot be read: stay on UTC rather than fail
  }
}

std::int64_t offset_at(const date::time_zone* zone, std::int64_t unix_seconds) {
  return offset_span_at(zone, unix_seconds).offset;
}

LocalDateTime reading_at(const Instant& instant, std::int64_t offset) {
  const Instant shifted = instant.plus_seconds(offset).value_or(instant);
  return LocalDateTime{shifted.date(), shifted.seconds_of_day(), shifted.nanos()};
}

// The reading as an instant: the fall-back when a shifted result would leave the range.
Instant as_utc(const LocalDateTime& local) {
  return Instant::from_parts(local.date, local.seconds_of_day, local.nanos).value_or(Instant{});
}

Instant utc_from_local(const LocalDateTime& local, std::int64_t offset) {
  const auto shifted = as_utc(local).plus_seconds(-offset);
  return shifted ? *shifted : as_utc(local);
}

LocalDateTime at_midnight(const Date& date) { return LocalDateTime{date, 0, 0}; }

// Days back from a date to the start of its week.
unsigned days_into_week(const Date& date, std::uint8_t first_weekday) {
  const unsigned first = first_weekday >= 1 && first_weekday <= 7 ? first_weekday : 1;
  return (date.weekday() + 7 - first) % 7;
}

std::int32_t saturating_months(std::int32_t years) {
  const std::int64_t months = static_cast<std::int64_t>(years) * 12;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(months, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// The local dates that start and end a day-sized or longer period holding `d`.
struct DateRange {
  Date start;
  Date end;
};

DateRange date_range(CalendarUnit unit, const Date& d, std::uint8_t first_weekday) {
  switch (unit) {
    case CalendarUnit::week: {
      const Date start = d.plus_days(-static_cast<std::int64_t>(days_into_week(d, first_weekday))).value_or(d);
      return {start, start.plus_days(7).value_or(start)};
    }
    case CalendarUnit::month: {
      const Date start = Date::from_ymd(d.year(), d.month(), 1).value_or(d);
      return {start, add_months_clamped(start, 1)};
    }
    case CalendarUnit::year: {
      const Date start = Date::from_ymd(d.year(), 1, 1).value_or(d);
      return {start, Date::from_ymd(d.year() + 1, 1, 1).value_or(start)};
    }
    case CalendarUnit::hour:
    case CalendarUnit::day:
      break;
  }
  return {d, d.plus_days(1).value_or(d)};
}

}  // namespace

std::optional<LocalDateTime> LocalDateTime::from_civil(std::int32_t year, unsigned month, unsigned day, unsigned hour,
                                                       unsigned minute, unsigned second, std::uint32_t nanos) {
  const auto instant = Instant::from_civil(year, month, day, hour, minute, second, nanos);
  if (!instant) return std::nullopt;
  return LocalDateTime{instant->date(), instant->seconds_of_day(), instant->nanos()};
}

std::optional<Calendar> Calendar::from_zone_name(std::string_view name, std::uint8_t first_weekday) {
  const date::time_zone* zone = zones::find(name);
  if (!zone) return std::nullopt;  // an unknown name, or no readable zone file
  return Calendar{zone, first_weekday};
}

Calendar Calendar::utc(std::uint8_t first_weekday) {
  return from_zone_name("UTC", first_weekday).value_or(Calendar{nullptr, first_weekday});
}

std::string_view Calendar::zone_name() const { return zone ? zone->name() : std::string_view("UTC"); }

LocalDateTime to_local(const Calendar& calendar, const Instant& instant) {
  return reading_at(instant, offset_at(calendar.zone, instant.unix_seconds()));
}

LocalDateTime LocalClock::to_local(const Instant& instant) {
  const std::int64_t at = instant.unix_seconds();
  if (!(begin_ <= at && at < end_)) {
    const OffsetSpan span = offset_span_at(calendar_.zone, at);
    offset_ = span.offset;
    begin_ = span.begin;
    end_ = span.end;
  }
  return reading_at(instant, offset_);
}

Instant LocalClock::hour_start(const Instant& instant) {
  const LocalDateTime local = to_local(instant);
  const std::int64_t start = instant.unix_seconds() - local.seconds_of_day % 3600;
  // More than a day inside the stretch of one offset, the reading at the start of the hour is
  // read by no other instant (offsets differ by less than a day), so it is that instant.
  if (start - kSecondsPerDay >= begin_ && start + kSecondsPerDay < end_) {
    if (const auto exact = Instant::from_unix(start)) return *exact;
  }
  return period_bounds(calendar_, CalendarUnit::hour, instant).start;
}

Instant local_to_utc(const Calendar& calendar, const LocalDateTime& local) {
  if (calendar.zone == nullptr) return as_utc(local);
  const std::int64_t reading = local_seconds(local);
  date::local_info info;
  try {
    const date::local_seconds at{std::chrono::seconds{reading}};
    info = calendar.zone->get_info(at);
    if (footer_rule::is_after_last_transition(info.result == date::local_info::unique ? info.first : info.second)) {
      if (const auto ruled = footer_rule::info_by_rule(*calendar.zone, at)) info = *ruled;
    }
  } catch (const std::exception&) {
    return as_utc(local);
  }
  switch (info.result) {
    case date::local_info::unique:
      return utc_from_local(local, info.first.offset.count());
    case date::local_info::ambiguous:
      // The hour that repeats: the earlier of the two instants.
      return std::min(utc_from_local(local, info.first.offset.count()),
                      utc_from_local(local, info.second.offset.count()));
    case date::local_info::nonexistent:
    default:
      // The hour that is skipped: the offset in force a day before, read as UTC.
      return utc_from_local(local, offset_at(calendar.zone, reading - kSecondsPerDay));
  }
}

Instant local_day_start(const Calendar& calendar, const Instant& instant) {
  return local_to_utc(calendar, at_midnight(to_local(calendar, instant).date));
}

unsigned local_days_in_month(const Calendar& calendar, const Instant& instant) {
  const Date d = to_local(calendar, instant).date;
  return days_in_month(d.year(), d.month());
}

Instant add_in_zone(const Calendar& calendar, CalendarUnit unit, std::int32_t amount, const Instant& instant) {
  if (unit == CalendarUnit::hour) return instant.plus_seconds(static_cast<std::int64_t>(amount) * 3600).value_or(instant);
  const LocalDateTime local = to_local(calendar, instant);
  std::optional<Date> date;
  switch (unit) {
    case CalendarUnit::day:
      date = local.date.plus_days(amount);
      break;
    case CalendarUnit::week:
      date = local.date.plus_days(static_cast<std::int64_t>(amount) * 7);
      break;
    case CalendarUnit::month:
      date = add_months_clamped(local.date, amount);
      break;
    case CalendarUnit::year:
      date = add_months_clamped(local.date, saturating_months(amount));
      break;
    case CalendarUnit::hour:
      break;
  }
  if (!date) return instant;
  return local_to_utc(calendar, LocalDateTime{*date, local.seconds_of_day, local.nanos});
}

unsigned local_weekday(const Calendar& calendar, const Instant& instant) {
  return to_local(calendar, instant).date.weekday();
}

bool same_local_day(const Calendar& calendar, const Instant& a, const Instant& b) {
  return to_local(calendar, a).date == to_local(calendar, b).date;
}

Span period_bounds(const Calendar& calendar, CalendarUnit unit, const Instant& instant) {
  const LocalDateTime local = to_local(calendar, instant);
  if (unit == CalendarUnit::hour) {
    const Instant start = local_to_utc(calendar, LocalDateTime{local.date, local.hour() * 3600u, 0});
    return {start, start.plus_seconds(3600).value_or(start)};
  }
  const DateRange dates = date_range(unit, local.date, calendar.first_weekday);
  return {local_to_utc(calendar, at_midnight(dates.start)), local_to_utc(calendar, at_midnight(dates.end))};
}

}  // namespace tavo_core::calc::calendar
