#pragma once
// One local day as the timeline draws it: the day's entries on lanes with their names and
// colours, the gaps and the recorded activity inside them. Shared by the day-timeline command
// and the snapshot.

#include <cstdint>

#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/day_timeline.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_storage/error.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::services::data {

// The day `day_offset` local days from today (0 or more is today; at most 36,500 days back),
// from its local midnight to the next one. Fails with the first store error of the day's entries or
// activity samples.
tavo_storage::StoreResult<tavo_core::calc::day_timeline::DayTimeline> load_day_timeline(
    const state::AppState& state, const tavo_core::calc::calendar::Calendar& calendar,
    const tavo_core::calc::earnings::EarningsContext& billing, std::int32_t day_offset, tavo_core::Instant now);

}  // namespace tavo_app::services::data
