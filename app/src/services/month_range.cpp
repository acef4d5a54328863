#include "tavo_app/services/month_range.hpp"

namespace tavo_app::services {

namespace cal = tavo_core::calc::calendar;

std::optional<tavo_core::Instant> first_instant_of_month(const cal::Calendar& zone, std::int32_t year,
                                                         std::int32_t month) {
  if (month < 1 || month > 12) return std::nullopt;
  for (unsigned quarter = 0; quarter <= 12; ++quarter) {
    const auto local = cal::LocalDateTime::from_civil(year, static_cast<unsigned>(month), 1, quarter / 4,
                                                      quarter % 4 * 15, 0);
    if (!local) return std::nullopt;
    const tavo_core::Instant instant = cal::local_to_utc(zone, *local);
    // A skipped wall-clock time reads back as another one.
    if (cal::to_local(zone, instant) == *local) return instant;
  }
  return std::nullopt;
}

std::optional<tavo_core::Span> month_range_in_zone(const cal::Calendar& zone, tavo_core::Instant instant) {
  const tavo_core::Date date = cal::to_local(zone, instant).date;
  const auto month = static_cast<std::int32_t>(date.month());
  const auto start = first_instant_of_month(zone, date.year(), month);
  const auto end = month == 12 ? first_instant_of_month(zone, date.year() + 1, 1)
                               : first_instant_of_month(zone, date.year(), month + 1);
  if (!start || !end) return std::nullopt;
  return tavo_core::Span{*start, *end};
}

}  // namespace tavo_app::services
