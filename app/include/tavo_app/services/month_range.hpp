#pragma once
// The calendar month around an instant in a time zone, as the month views and reports count it.

#include <cstdint>
#include <optional>

#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/time.hpp"

namespace tavo_app::services {

// [first instant of the local month, first instant of the next); none when either is missing.
std::optional<tavo_core::Span> month_range_in_zone(const tavo_core::calc::calendar::Calendar& zone,
                                                   tavo_core::Instant instant);

// Local midnight of day 1; a midnight that does not exist moves on by quarter hours up to
// 03:00; a repeated one takes the earlier instant. None for a month outside 1 to 12.
std::optional<tavo_core::Instant> first_instant_of_month(const tavo_core::calc::calendar::Calendar& zone,
                                                         std::int32_t year, std::int32_t month);

}  // namespace tavo_app::services
