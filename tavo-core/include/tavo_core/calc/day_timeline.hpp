#pragma once
// The picture of one calendar day: the day's entries as blocks on parallel lanes, the
// untracked gaps between them, the recorded activity inside the gaps, the part of the day
// worth showing with its hour marks, and three counters.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavo_core/calc/activity.hpp"
#include "tavo_core/calc/day_timeline/gaps.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/records.hpp"

namespace tavo_core::calc::day_timeline {

using TimeSpan = Span;

// A block as the builder makes it: the entry clipped to the day.
struct BareBlock {
  std::string entry_id;
  Instant start;
  Instant end;
  std::int32_t lane = 0;
  bool unassigned = false;  // the entry has no project
  bool running = false;
};

// A block completed by the loader with names and colours.
struct TimelineBlock {
  std::string entry_id;
  Instant start;
  Instant end;
  std::int32_t lane = 0;
  bool unassigned = false;
  bool running = false;
  std::optional<std::string> color;
  std::optional<std::string> description;
  std::optional<std::string> notes;
  std::optional<std::string> client_name;
  std::optional<std::string> project_name;
  std::optional<std::string> project_id;
};

struct TimelineSegment {
  Instant start;
  Instant end;
  std::vector<std::string> top_apps;    // up to three application names
  std::vector<std::string> top_titles;  // up to three window titles
};

// What the builder gives.
struct BuiltDayTimeline {
  Instant day_start;
  Instant day_end;
  bool is_today = false;
  TimeSpan window;
  std::vector<Instant> hour_ticks;
  std::vector<BareBlock> blocks;  // in the order of the input entries
  std::int32_t lane_count = 1;
  std::vector<TimeSpan> gaps;
  std::vector<TimelineSegment> segments;
  double tracked_seconds = 0;  // blocks with a project
  std::int32_t unassigned_count = 0;
};

// The record the timeline view draws.
struct DayTimeline {
  std::int32_t day_offset = 0;  // 0 today, -1 yesterday
  Instant day_start;
  Instant day_end;
  bool is_today = false;
  TimeSpan window;
  std::vector<Instant> hour_ticks;
  std::vector<TimelineBlock> blocks;
  std::int32_t lane_count = 1;
  std::vector<TimeSpan> gaps;
  std::vector<TimelineSegment> segments;
  std::int64_t tracked_seconds = 0;
  std::int32_t unassigned_count = 0;
  bool capture_enabled = false;
};

// Builds the day from its entries (ordered by start), the day's local midnight as a UTC
// instant and now. An absent activity index behaves like an empty one.
BuiltDayTimeline build_day_timeline(std::span<const tavo_core::TimeEntry> entries, Instant day_start, Instant now,
                                    bool is_today, const ActivityIndex* activity);
// The same for a day that ends at `day_end` (the next local midnight, which lies 23 or 25
// hours later on the days the clocks change); blocks are clipped to it.
BuiltDayTimeline build_day_timeline(std::span<const tavo_core::TimeEntry> entries, Instant day_start, Instant day_end,
                                    Instant now, bool is_today, const ActivityIndex* activity);

// The record with the two flags added, the blocks' names still empty (in block order, for
// the loader to fill) and the tracked seconds as a whole number.
DayTimeline complete_day_timeline(BuiltDayTimeline built, std::int32_t day_offset, bool capture_enabled);

// One lane per span: spans of one key stay together on one band of lanes, and only
// overlapping time opens further lanes. A span without a key is a group of its own.
std::vector<std::int32_t> assign_lanes(std::span<const TimeSpan> spans,
                                       std::span<const std::optional<std::string>> keys);

// The part of the day worth showing, rounded out to whole hours and at least `minimum`
// seconds long; the whole day without spans.
TimeSpan visible_window(std::span<const TimeSpan> spans, Instant day_start, std::optional<Instant> now,
                        double margin_seconds, double minimum_seconds, double day_seconds = 86400.0);

// Hour marks inside the window, at most about six of them.
std::vector<Instant> hour_ticks(const TimeSpan& window, Instant day_start);

// Activity runs with the top three application names and window titles seen in each.
std::vector<TimelineSegment> describe_segments(std::span<const Span> runs, Instant day_start,
                                               const ActivityIndex& activity);

void to_json(nlohmann::ordered_json& j, const TimelineBlock& b);
void to_json(nlohmann::ordered_json& j, const TimelineSegment& s);
void to_json(nlohmann::ordered_json& j, const DayTimeline& t);

}  // namespace tavo_core::calc::day_timeline
