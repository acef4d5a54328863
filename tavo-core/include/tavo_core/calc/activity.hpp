#pragma once
// The per-minute index of one day's activity samples and the questions asked of it: which
// minutes were active, and which application or window title dominated a stretch.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/records.hpp"

namespace tavo_core::calc {

// Minute number -> value seen in that minute.
using MinuteValues = std::map<std::int64_t, std::string>;

struct ActivityIndex {
  // Minutes with a sample, plus the short holes between them filled in.
  std::set<std::int64_t> active_minutes;
  MinuteValues app_names;
  MinuteValues bundle_ids;
  MinuteValues window_titles;
};

// Whole minutes from the day start to t, fraction dropped toward zero (so up to a minute
// before the day start is still minute 0).
std::int64_t minute_number(Instant day_start, Instant t);
// Minutes from the day start to t, rounded up.
std::int64_t minute_count_ceil(Instant day_start, Instant t);
// The day start plus that many minutes.
Instant minute_instant(Instant day_start, std::int64_t minute);

// Indexes the samples (oldest first) by minute from the day start; within a minute the
// last sample carrying a field wins. Holes of up to five minutes count as active.
ActivityIndex activity_minutes(std::span<const ActivitySample> samples, Instant day_start);

// How many minutes of the span carry each value (the span's end rounded up to a minute).
std::map<std::string, std::int64_t> count_minutes_by_value(const Span& span, Instant day_start,
                                                           const MinuteValues& values);
// The n values with the most minutes, ties in ascending byte order.
std::vector<std::string> top_values_in_span(const Span& span, Instant day_start, const MinuteValues& values,
                                            std::size_t n);
std::optional<std::string> top_value_in_span(const Span& span, Instant day_start, const MinuteValues& values);
// The value with the most minutes, the smallest in byte order among equal counts.
std::optional<std::string> dominant_value_in_span(const Span& span, Instant day_start,
                                                  const MinuteValues& values);

}  // namespace tavo_core::calc
