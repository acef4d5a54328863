#pragma once
// The local calendar month around an instant, as UTC bounds. Pure; any thread.

#include <optional>
#include <utility>

#include "tavo_core/instant.hpp"

namespace date {
class time_zone;
}

namespace tavo_webhooks::payload {

// [start, end) of the zone's calendar month holding the instant. A month begins at local
// midnight of its 1st (the earlier instant where that time occurs twice); where the clocks
// skip midnight, at the first of 00:15, 00:30, ... 03:00 that exists; none when none does.
std::optional<std::pair<tavo_core::Instant, tavo_core::Instant>> month_range(const date::time_zone* zone,
                                                                             tavo_core::Instant at);

}  // namespace tavo_webhooks::payload
