#pragma once
// Small routines other parts share: the month around an instant in a zone, the mini timer's
// placement after its content changed width, and the key an item takes from the learned
// associations.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/time.hpp"

namespace tavo_app::routines {

// [first instant of the local month, first instant of the next); none when either is missing.
std::optional<tavo_core::Span> month_range_in_zone(const tavo_core::calc::calendar::Calendar& zone,
                                                   tavo_core::Instant instant);

// Local midnight of day 1; a midnight that does not exist moves on by quarter hours up to
// 03:00; a repeated one takes the earlier instant. None for a month outside 1 to 12.
std::optional<tavo_core::Instant> first_instant_of_month(const tavo_core::calc::calendar::Calendar& zone,
                                                         std::int32_t year, std::int32_t month);

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The monitor's work area and its scale factor (0 or less counts as 1).
struct WorkArea {
  Rect area;
  double scale = 1;
};

// The new rectangle (physical pixels) for a requested content width (logical, 32 to 320):
// anchored at the edge nearest the area's centre, kept inside, snapped 8 px from close edges.
Rect mini_resize_placement(const Rect& window, double requested_width, const WorkArea& work_area);

// An item with an application id and a second id.
struct AssociationItem {
  std::optional<std::string> app_id;
  std::optional<std::string> other_id;
};

// The mapped value of the lower-cased application id, else the lower-cased second id.
std::optional<std::string> lookup_app_association(const std::map<std::string, std::string>& associations,
                                                  const AssociationItem& item);

}  // namespace tavo_app::routines
