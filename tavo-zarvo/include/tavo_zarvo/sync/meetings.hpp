#pragma once
// A completed meeting of the meetings application as the time entry it books: its title (at
// most 200 user-perceived characters), start and end (never before the start, at most a day
// after it), read leniently from the event's payload.
//
// Threads: any; no state.

#include <string>
#include <string_view>

#include "tavo_core/instant.hpp"

namespace tavo_zarvo::sync {

struct MeetingBooking {
  std::string title;
  tavo_core::Instant start;
  tavo_core::Instant end;
};

// Missing or unreadable members fall back: title "Meeting", start `fallback_start`, end from
// "durationSeconds" or the start.
MeetingBooking meeting_booking(std::string_view payload_json, const tavo_core::Instant& fallback_start);

}  // namespace tavo_zarvo::sync
