#include "tavo_app/routines.hpp"

#include <algorithm>
#include <cmath>

#include "tavo_core/unicode.hpp"

namespace tavo_app::routines {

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

Rect mini_resize_placement(const Rect& window, double requested_width, const WorkArea& work_area) {
  const double s = work_area.scale > 0 ? work_area.scale : 1;
  const Rect& a = work_area.area;
  const double logical = std::isfinite(requested_width) ? std::clamp(requested_width, 32.0, 320.0) : 32.0;
  const double width = std::round(logical * s);
  const double height = std::round(32 * s);
  double x = window.x;
  double y = window.y;
  if (window.x + window.width / 2 > a.x + a.width / 2) x = window.x + window.width - width;
  if (window.y + window.height / 2 > a.y + a.height / 2) y = window.y + window.height - height;
  auto keep_inside = [&] {
    x = std::max(a.x, std::min(x, a.x + a.width - width));
    y = std::max(a.y, std::min(y, a.y + a.height - height));
  };
  keep_inside();
  if (x - a.x < 16 * s) {
    x = a.x + 8 * s;
  } else if (a.x + a.width - (x + width) < 16 * s) {
    x = a.x + a.width - 8 * s - width;
  }
  if (y - a.y < 16 * s) {
    y = a.y + 8 * s;
  } else if (a.y + a.height - (y + height) < 16 * s) {
    y = a.y + a.height - 8 * s - height;
  }
  x = std::round(x);
  y = std::round(y);
  keep_inside();
  return Rect{x, y, width, height};
}

std::optional<std::string> lookup_app_association(const std::map<std::string, std::string>& associations,
                                                  const AssociationItem& item) {
  if (item.app_id) {
    if (auto it = associations.find(tavo_core::unicode::to_lower(*item.app_id)); it != associations.end()) {
      return it->second;
    }
  }
  if (item.other_id) return tavo_core::unicode::to_lower(*item.other_id);
  return std::nullopt;
}

}  // namespace tavo_app::routines
