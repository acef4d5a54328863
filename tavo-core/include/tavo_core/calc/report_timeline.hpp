#pragma once
// When the report's time was spent: a row of day, week or month buckets with billable and
// internal minutes, and a grid of minutes by weekday and local hour. Each entry is placed
// by its own span, split between the buckets and cells it touches.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/calc/report_periods.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/records.hpp"

namespace tavo_core::calc::report_timeline {

using report_periods::ReportGranularity;

struct TimelineBucket {
  Instant start;  // local midnight at the start of the day, week or month
  std::int64_t billable_minutes = 0;
  std::int64_t internal_minutes = 0;
  std::int64_t total_minutes = 0;
  bool is_weekend = false;  // day buckets on Saturday or Sunday only
};

struct ReportTimeline {
  ReportGranularity granularity = ReportGranularity::day;
  std::vector<TimelineBucket> buckets;
  std::int64_t average_minutes = 0;
};

// Minutes by weekday (row 0 Monday ... 6 Sunday) and local hour (column h: h:00 to h:59).
using Rhythm = std::array<std::array<std::int64_t, 24>, 7>;

// The longest run of buckets a timeline holds.
inline constexpr std::size_t kMaxBuckets = 1200;

// The entry placed by its start and its entry minutes; none without a start or a minute.
std::optional<Span> report_entry_interval(const tavo_core::TimeEntry& entry, Instant now);

// The mean of the buckets that have time, rounded half away from zero; 0 without any.
std::int64_t bucket_average_minutes(std::span<const TimelineBucket> buckets);

// One bucket per start: its billable and internal seconds (read at `first` + k of the two lists,
// which cover every bucket) as minutes rounded half away from zero, and the weekend flag for day
// buckets on a local Saturday or Sunday.
std::vector<TimelineBucket> timeline_bucket_minutes(std::span<const Instant> bucket_starts, std::size_t first,
                                                    std::span<const double> billable_seconds,
                                                    std::span<const double> internal_seconds,
                                                    ReportGranularity granularity, const calendar::Calendar& calendar);

// The timeline of the entries whose client resolves.
ReportTimeline build_report_timeline(const report_periods::ReportQuery& query, const report_periods::DateRange& range,
                                     std::span<const tavo_core::TimeEntry> entries,
                                     const earnings::EarningsContext& context, const calendar::Calendar& calendar,
                                     Instant now);

// The weekly rhythm of the entries whose client resolves.
Rhythm build_rhythm(std::span<const tavo_core::TimeEntry> entries, const earnings::EarningsContext& context,
                    const calendar::Calendar& calendar, Instant now);

void to_json(nlohmann::ordered_json& j, const TimelineBucket& bucket);
void to_json(nlohmann::ordered_json& j, const ReportTimeline& timeline);

}  // namespace tavo_core::calc::report_timeline
