#pragma once
// Untracked stretches between spans of tracked time, and the runs of recorded activity
// inside them.

#include <cstdint>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/time.hpp"

namespace tavo_core::calc::day_timeline {

// The gaps strictly longer than the minimum between the merged spans, in time order;
// nothing before the first start or after the last end. Spans that do not end after their
// start are ignored.
std::vector<Span> find_gaps(std::span<const Span> spans, double minimum_seconds);

// The maximal runs of active minutes inside each gap, whose bounds are widened to whole
// minutes; in gap order, then time order.
std::vector<Span> active_runs_in_gaps(std::span<const Span> gaps, const std::set<std::int64_t>& active_minutes,
                                      Instant day_start);

// The active runs in the untracked gaps longer than 300 s, counting the stretch from the
// last tracked time up to the end instant as a gap too.
std::vector<Span> untracked_activity(std::span<const Span> spans, const std::set<std::int64_t>& active_minutes,
                                     Instant day_start, Instant end);

// Whole minutes of those runs and how many runs there are.
std::pair<std::int64_t, std::int64_t> untracked_active_minutes(std::span<const Span> spans,
                                                               const std::set<std::int64_t>& active_minutes,
                                                               Instant day_start, Instant end);

}  // namespace tavo_core::calc::day_timeline
