#include "tavo_app/views/day_timeline.hpp"

#include <algorithm>
#include <unordered_map>

#include "tavo_app/snapshot/lists.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_core/calc/activity.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::services::data {

namespace {

namespace cal = tavo_core::calc::calendar;
namespace dt = tavo_core::calc::day_timeline;

constexpr std::int32_t kOldestOffset = -36500;

}  // namespace

tavo_storage::StoreResult<dt::DayTimeline> load_day_timeline(const state::AppState& state, const cal::Calendar& calendar,
                                                             const tavo_core::calc::earnings::EarningsContext& billing,
                                                             std::int32_t day_offset, tavo_core::Instant now) {
  const bool capture_enabled = state.lock_settings()->settings.activity_capture_enabled;
  const std::int32_t offset = std::clamp(day_offset, kOldestOffset, 0);
  const tavo_core::Instant today_start = cal::local_day_start(calendar, now);
  const tavo_core::Instant day_start = cal::add_in_zone(calendar, cal::CalendarUnit::day, offset, today_start);
  // The next local midnight: 23 or 25 hours away on the days the clocks change, so the day
  // neither reaches into tomorrow nor loses its last hour.
  const tavo_core::Instant day_end = cal::period_bounds(calendar, cal::CalendarUnit::day, day_start).end;

  const tavo_storage::Store& store = state.store();
  TAVO_ASSIGN_OR_RETURN(auto entries, store.entries_of_day(day_start, day_end, now));
  TAVO_ASSIGN_OR_RETURN(auto samples, store.activity_samples_between(day_start, day_end));
  const auto activity = tavo_core::calc::activity_minutes(samples, day_start);

  dt::DayTimeline timeline = dt::complete_day_timeline(
      dt::build_day_timeline(entries, day_start, day_end, now, offset == 0, &activity), offset, capture_enabled);
  std::unordered_map<std::string_view, const tavo_core::TimeEntry*> by_id;
  by_id.reserve(entries.size());
  for (const auto& entry : entries) by_id.emplace(entry.id, &entry);
  for (auto& block : timeline.blocks) {
    if (auto it = by_id.find(block.entry_id); it != by_id.end()) orchestrator::lists::fill_block_texts(block, *it->second, billing);
  }
  return timeline;
}

}  // namespace tavo_app::services::data
