#include "tavo_core/calc/report_timeline.hpp"

#include <algorithm>
#include <limits>

#include "calc/json_values.hpp"
#include "calc/numeric.hpp"

namespace tavo_core::calc::report_timeline {
namespace {

using calendar::CalendarUnit;
using report_periods::Period;

constexpr unsigned kSunday = 1;
constexpr unsigned kSaturday = 7;

ReportGranularity granularity_for(const report_periods::ReportQuery& query) {
  if (query.granularity) return *query.granularity;
  if (query.period == Period::this_year) return ReportGranularity::week;
  if (query.period == Period::all_time) return ReportGranularity::month;
  return ReportGranularity::day;
}

CalendarUnit unit_of(ReportGranularity g) {
  switch (g) {
    case ReportGranularity::day:
      return CalendarUnit::day;
    case ReportGranularity::week:
      return CalendarUnit::week;
    case ReportGranularity::month:
      return CalendarUnit::month;
  }
  return CalendarUnit::day;
}

double overlap_seconds(Instant a_start, Instant a_end, Instant b_start, Instant b_end) {
  return seconds_between(std::max(a_start, b_start), std::min(a_end, b_end));
}

}  // namespace

std::optional<Span> report_entry_interval(const TimeEntry& entry, Instant now) {
  if (!entry.start_time) return std::nullopt;
  const std::int64_t minutes = earnings::entry_minutes(entry, now);
  if (minutes < 1) return std::nullopt;
  return Span{*entry.start_time, add_seconds_f64(*entry.start_time, static_cast<double>(minutes) * 60.0)};
}

std::int64_t bucket_average_minutes(std::span<const TimelineBucket> buckets) {
  std::int64_t sum = 0;
  std::int64_t count = 0;
  for (const auto& b : buckets) {
    if (b.total_minutes < 1) continue;
    sum += b.total_minutes;
    ++count;
  }
  if (count == 0) return 0;
  return detail::round_i64(static_cast<double>(sum) / static_cast<double>(count));
}

std::vector<TimelineBucket> timeline_bucket_minutes(std::span<const Instant> bucket_starts, std::size_t first,
                                                    std::span<const double> billable_seconds,
                                                    std::span<const double> internal_seconds,
                                                    ReportGranularity granularity, const calendar::Calendar& cal) {
  std::vector<TimelineBucket> buckets;
  buckets.reserve(bucket_starts.size());
  for (std::size_t k = 0; k < bucket_starts.size(); ++k) {
    TimelineBucket b;
    b.start = bucket_starts[k];
    b.billable_minutes = detail::round_i64(billable_seconds[first + k] / 60.0);
    b.internal_minutes = detail::round_i64(internal_seconds[first + k] / 60.0);
    // Both parts may have saturated; so does their sum.
    if (__builtin_add_overflow(b.billable_minutes, b.internal_minutes, &b.total_minutes)) {
      b.total_minutes = b.internal_minutes > 0 ? std::numeric_limits<std::int64_t>::max()
                                               : std::numeric_limits<std::int64_t>::min();
    }
    if (granularity == ReportGranularity::day) {
      const unsigned weekday = calendar::local_weekday(cal, b.start);
      b.is_weekend = weekday == kSunday || weekday == kSaturday;
    }
    buckets.push_back(b);
  }
  return buckets;
}

ReportTimeline build_report_timeline(const report_periods::ReportQuery& query, const report_periods::DateRange& range,
                                     std::span<const TimeEntry> entries, const earnings::EarningsContext& context,
                                     const calendar::Calendar& cal, Instant now) {
  ReportTimeline timeline;
  timeline.granularity = granularity_for(query);

  std::optional<Instant> start = range.start;
  if (!start) {
    for (const auto& e : entries) {
      if (e.start_time && context.client_of(e) && (!start || *e.start_time < *start)) start = e.start_time;
    }
  }
  const Instant end = range.end.value_or(now);
  if (!start || !(*start < end)) return timeline;

  const CalendarUnit unit = unit_of(timeline.granularity);
  std::vector<Instant> bounds;  // bucket starts, then the end of the last bucket
  Instant bucket = calendar::period_bounds(cal, unit, *start).start;
  while (bucket < end && bounds.size() < kMaxBuckets) {
    // The start of the next local period, so a bucket after a day that began late (a clock
    // change at midnight) still starts at its own midnight.
    const Instant next = calendar::period_bounds(cal, unit, bucket).end;
    if (!(bucket < next)) break;
    bounds.push_back(bucket);
    bucket = next;
  }
  if (bounds.empty()) return timeline;
  bounds.push_back(bucket);
  const std::size_t count = bounds.size() - 1;

  std::vector<double> billable(count, 0.0);
  std::vector<double> internal(count, 0.0);
  for (const auto& e : entries) {
    if (!context.client_of(e)) continue;
    const auto span = report_entry_interval(e, now);
    if (!span) continue;
    // The first bucket that ends after the span starts; buckets are in time order.
    auto it = std::upper_bound(bounds.begin() + 1, bounds.end(), span->start);
    for (std::size_t i = static_cast<std::size_t>(it - bounds.begin()) - 1; i < count && bounds[i] < span->end; ++i) {
      const double overlap = overlap_seconds(bounds[i], bounds[i + 1], span->start, span->end);
      if (overlap > 0) (e.billable ? billable : internal)[i] += overlap;
    }
  }

  timeline.buckets = timeline_bucket_minutes(std::span<const Instant>(bounds).first(count), 0, billable, internal,
                                             timeline.granularity, cal);
  timeline.average_minutes = bucket_average_minutes(timeline.buckets);
  return timeline;
}

Rhythm build_rhythm(std::span<const TimeEntry> entries, const earnings::EarningsContext& context,
                    const calendar::Calendar& cal, Instant now) {
  std::array<std::array<double, 24>, 7> seconds{};
  for (const auto& e : entries) {
    if (!context.client_of(e)) continue;
    const auto span = report_entry_interval(e, now);
    if (!span) continue;
    Instant hour = calendar::period_bounds(cal, CalendarUnit::hour, span->start).start;
    while (hour < span->end) {
      const Instant next = add_seconds_f64(hour, 3600.0);
      if (!(hour < next)) break;
      const double overlap = overlap_seconds(hour, next, span->start, span->end);
      if (overlap > 0) {
        const auto local = calendar::to_local(cal, hour);
        const unsigned row = (local.date.weekday() + 5) % 7;  // Monday first
        seconds[row][local.seconds_of_day / 3600] += overlap;
      }
      hour = next;
    }
  }
  Rhythm rhythm{};
  for (std::size_t r = 0; r < 7; ++r) {
    for (std::size_t h = 0; h < 24; ++h) rhythm[r][h] = detail::round_i64(seconds[r][h] / 60.0);
  }
  return rhythm;
}

void to_json(nlohmann::ordered_json& j, const TimelineBucket& b) {
  j = nlohmann::ordered_json::object();
  j["start"] = json_values::instant(b.start);
  j["billableMinutes"] = b.billable_minutes;
  j["internalMinutes"] = b.internal_minutes;
  j["totalMinutes"] = b.total_minutes;
  j["isWeekend"] = b.is_weekend;
}

void to_json(nlohmann::ordered_json& j, const ReportTimeline& t) {
  j = nlohmann::ordered_json::object();
  j["granularity"] = t.granularity;
  j["buckets"] = t.buckets;
  j["averageMinutes"] = t.average_minutes;
}

}  // namespace tavo_core::calc::report_timeline
