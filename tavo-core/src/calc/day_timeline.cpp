#include "tavo_core/calc/day_timeline.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "calc/json_values.hpp"
#include "calc/numeric.hpp"

namespace tavo_core::calc::day_timeline {
namespace {

constexpr double kDaySeconds = 86400.0;
constexpr double kHourSeconds = 3600.0;
constexpr double kGapMinimumSeconds = 300.0;
constexpr double kWindowMarginSeconds = 1800.0;
constexpr double kWindowMinimumSeconds = 21600.0;
constexpr std::size_t kTopValues = 3;

bool overlaps(const TimeSpan& a, const TimeSpan& b) { return a.start < b.end && b.start < a.end; }

struct Group {
  std::size_t first_index;
  Instant start;
  std::vector<std::size_t> members;
};

std::vector<Group> group_spans(std::span<const TimeSpan> spans, std::span<const std::optional<std::string>> keys) {
  std::vector<Group> groups;
  std::unordered_map<std::string_view, std::size_t> group_of_key;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    std::size_t g = groups.size();
    if (i < keys.size() && keys[i]) {
      g = group_of_key.try_emplace(*keys[i], g).first->second;
    }
    if (g == groups.size()) groups.push_back(Group{i, spans[i].start, {}});
    groups[g].members.push_back(i);
    groups[g].start = std::min(groups[g].start, spans[i].start);
  }
  return groups;
}

}  // namespace

std::vector<std::int32_t> assign_lanes(std::span<const TimeSpan> spans,
                                       std::span<const std::optional<std::string>> keys) {
  auto groups = group_spans(spans, keys);
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.first_index < b.first_index;
  });

  std::vector<std::int32_t> lane_of(spans.size(), 0);
  std::vector<std::vector<TimeSpan>> lanes;
  for (auto& group : groups) {
    auto& members = group.members;
    std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
      if (spans[a].start != spans[b].start) return spans[a].start < spans[b].start;
      return a < b;
    });

    // Sub-lanes within the group: first one whose last member ends by the member's start.
    std::vector<Instant> sub_lane_ends;
    std::vector<std::size_t> sub_lane(members.size());
    for (std::size_t k = 0; k < members.size(); ++k) {
      const auto& s = spans[members[k]];
      auto free = std::find_if(sub_lane_ends.begin(), sub_lane_ends.end(), [&](Instant e) { return e <= s.start; });
      if (free == sub_lane_ends.end()) {
        sub_lane[k] = sub_lane_ends.size();
        sub_lane_ends.push_back(s.end);
      } else {
        sub_lane[k] = static_cast<std::size_t>(free - sub_lane_ends.begin());
        *free = s.end;
      }
    }

    std::size_t base = 0;
    for (;; ++base) {
      bool fits = true;
      for (std::size_t k = 0; k < members.size() && fits; ++k) {
        const std::size_t lane = base + sub_lane[k];
        if (lane >= lanes.size()) continue;
        const auto& s = spans[members[k]];
        fits = std::none_of(lanes[lane].begin(), lanes[lane].end(), [&](const TimeSpan& p) { return overlaps(p, s); });
      }
      if (fits) break;
    }
    for (std::size_t k = 0; k < members.size(); ++k) {
      const std::size_t lane = base + sub_lane[k];
      if (lane >= lanes.size()) lanes.resize(lane + 1);
      lanes[lane].push_back(spans[members[k]]);
      lane_of[members[k]] = static_cast<std::int32_t>(lane);
    }
  }
  return lane_of;
}

TimeSpan visible_window(std::span<const TimeSpan> spans, Instant day_start, std::optional<Instant> now,
                        double margin_seconds, double minimum_seconds, double day_seconds) {
  const TimeSpan whole_day{day_start, add_seconds_f64(day_start, day_seconds)};
  if (spans.empty()) return whole_day;

  double lo = seconds_between(day_start, spans.front().start);
  double hi = seconds_between(day_start, spans.front().end);
  for (const auto& s : spans) {
    lo = std::min(lo, seconds_between(day_start, s.start));
    hi = std::max(hi, seconds_between(day_start, s.end));
  }
  if (now) {
    lo = std::min(lo, seconds_between(day_start, *now));
    hi = std::max(hi, seconds_between(day_start, *now));
  }
  double t = std::floor((lo - margin_seconds) / kHourSeconds) * kHourSeconds;
  double u = std::ceil((hi + margin_seconds) / kHourSeconds) * kHourSeconds;
  if (u - t < minimum_seconds) {
    const double w = (minimum_seconds - (u - t)) / 2.0;
    t = std::floor((t - w) / kHourSeconds) * kHourSeconds;
    u = std::ceil((u + w) / kHourSeconds) * kHourSeconds;
  }
  if (u - t >= day_seconds) return whole_day;
  if (t < 0) {
    u = u - t;
    t = 0;
  } else if (u > day_seconds) {
    t = std::max(0.0, t - (u - day_seconds));
    u = day_seconds;
  }
  return TimeSpan{add_seconds_f64(day_start, t), add_seconds_f64(day_start, u)};
}

std::vector<Instant> hour_ticks(const TimeSpan& window, Instant day_start) {
  const double hours = std::round(seconds_between(window.start, window.end) / kHourSeconds);
  const double a = std::round(seconds_between(day_start, window.start) / kHourSeconds);
  const double b = std::round(seconds_between(day_start, window.end) / kHourSeconds);

  double step = 12;
  for (double candidate : {1.0, 2.0, 3.0, 4.0, 6.0}) {
    if (std::ceil(hours / candidate) <= 6) {
      step = candidate;
      break;
    }
  }
  std::vector<Instant> ticks;
  for (double mark = std::ceil(a / step) * step; mark <= b; mark += step) {
    ticks.push_back(add_seconds_f64(day_start, mark * kHourSeconds));
  }
  return ticks;
}

std::vector<TimelineSegment> describe_segments(std::span<const Span> runs, Instant day_start,
                                               const ActivityIndex& activity) {
  std::vector<TimelineSegment> segments;
  segments.reserve(runs.size());
  for (const auto& run : runs) {
    segments.push_back(TimelineSegment{run.start, run.end,
                                       top_values_in_span(run, day_start, activity.app_names, kTopValues),
                                       top_values_in_span(run, day_start, activity.window_titles, kTopValues)});
  }
  return segments;
}

BuiltDayTimeline build_day_timeline(std::span<const tavo_core::TimeEntry> entries, Instant day_start, Instant now,
                                    bool is_today, const ActivityIndex* activity) {
  return build_day_timeline(entries, day_start, add_seconds_f64(day_start, kDaySeconds), now, is_today, activity);
}

BuiltDayTimeline build_day_timeline(std::span<const tavo_core::TimeEntry> entries, Instant day_start, Instant day_end,
                                    Instant now, bool is_today, const ActivityIndex* activity) {
  BuiltDayTimeline out;
  out.day_start = day_start;
  out.day_end = day_end;
  out.is_today = is_today;

  std::vector<TimeSpan> spans;
  std::vector<std::optional<std::string>> keys;
  for (const auto& entry : entries) {
    if (!entry.start_time) continue;
    const Instant start = std::max(*entry.start_time, day_start);
    const Instant end = std::min(entry.end_time.value_or(now), out.day_end);
    if (!(start < end)) continue;
    out.blocks.push_back(BareBlock{entry.id, start, end, 0, !entry.project_id.has_value(), entry.is_running});
    spans.push_back(TimeSpan{start, end});
    keys.push_back(entry.project_id);  // no project: a group of its own
  }

  out.gaps = find_gaps(spans, kGapMinimumSeconds);
  static const ActivityIndex kEmpty;
  const ActivityIndex& index = activity ? *activity : kEmpty;
  const auto runs = active_runs_in_gaps(out.gaps, index.active_minutes, day_start);
  out.segments = describe_segments(runs, day_start, index);

  out.window = visible_window(spans, day_start, is_today ? std::optional<Instant>(now) : std::nullopt,
                              kWindowMarginSeconds, kWindowMinimumSeconds, seconds_between(day_start, day_end));

  const auto lanes = assign_lanes(spans, keys);
  std::int32_t highest = -1;
  for (std::size_t i = 0; i < out.blocks.size(); ++i) {
    auto& block = out.blocks[i];
    block.lane = lanes[i];
    highest = std::max(highest, block.lane);
    if (block.unassigned) {
      ++out.unassigned_count;
    } else {
      out.tracked_seconds += seconds_between(block.start, block.end);
    }
  }
  out.lane_count = highest + 1 > 0 ? highest + 1 : 1;
  out.hour_ticks = hour_ticks(out.window, day_start);
  return out;
}

DayTimeline complete_day_timeline(BuiltDayTimeline built, std::int32_t day_offset, bool capture_enabled) {
  DayTimeline t;
  t.day_offset = day_offset;
  t.day_start = built.day_start;
  t.day_end = built.day_end;
  t.is_today = built.is_today;
  t.window = built.window;
  t.hour_ticks = std::move(built.hour_ticks);
  t.blocks.reserve(built.blocks.size());
  for (auto& b : built.blocks) {
    TimelineBlock block;
    block.entry_id = std::move(b.entry_id);
    block.start = b.start;
    block.end = b.end;
    block.lane = b.lane;
    block.unassigned = b.unassigned;
    block.running = b.running;
    t.blocks.push_back(std::move(block));
  }
  t.lane_count = built.lane_count;
  t.gaps = std::move(built.gaps);
  t.segments = std::move(built.segments);
  t.tracked_seconds = detail::trunc_i64(built.tracked_seconds);
  t.unassigned_count = built.unassigned_count;
  t.capture_enabled = capture_enabled;
  return t;
}

namespace {

nlohmann::ordered_json span_json(const TimeSpan& s) {
  nlohmann::ordered_json j;
  j["start"] = json_values::instant(s.start);
  j["end"] = json_values::instant(s.end);
  return j;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const TimelineBlock& b) {
  j = nlohmann::ordered_json::object();
  j["entryId"] = b.entry_id;
  j["start"] = json_values::instant(b.start);
  j["end"] = json_values::instant(b.end);
  j["lane"] = b.lane;
  j["unassigned"] = b.unassigned;
  j["running"] = b.running;
  j["color"] = json_values::optional(b.color);
  j["description"] = json_values::optional(b.description);
  j["notes"] = json_values::optional(b.notes);
  j["clientName"] = json_values::optional(b.client_name);
  j["projectName"] = json_values::optional(b.project_name);
  j["projectId"] = json_values::optional(b.project_id);
}

void to_json(nlohmann::ordered_json& j, const TimelineSegment& s) {
  j = nlohmann::ordered_json::object();
  j["start"] = json_values::instant(s.start);
  j["end"] = json_values::instant(s.end);
  j["topApps"] = s.top_apps;
  j["topTitles"] = s.top_titles;
}

void to_json(nlohmann::ordered_json& j, const DayTimeline& t) {
  j = nlohmann::ordered_json::object();
  j["dayOffset"] = t.day_offset;
  j["dayStart"] = json_values::instant(t.day_start);
  j["dayEnd"] = json_values::instant(t.day_end);
  j["isToday"] = t.is_today;
  j["window"] = span_json(t.window);
  auto ticks = nlohmann::ordered_json::array();
  for (const auto& tick : t.hour_ticks) ticks.push_back(json_values::instant(tick));
  j["hourTicks"] = std::move(ticks);
  j["blocks"] = t.blocks;
  j["laneCount"] = t.lane_count;
  auto gaps = nlohmann::ordered_json::array();
  for (const auto& gap : t.gaps) gaps.push_back(span_json(gap));
  j["gaps"] = std::move(gaps);
  j["segments"] = t.segments;
  j["trackedSeconds"] = t.tracked_seconds;
  j["unassignedCount"] = t.unassigned_count;
  j["captureEnabled"] = t.capture_enabled;
}

}  // namespace tavo_core::calc::day_timeline
