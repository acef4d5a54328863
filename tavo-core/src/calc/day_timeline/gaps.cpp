#include "tavo_core/calc/day_timeline/gaps.hpp"

#include <algorithm>
#include <optional>

#include "calc/numeric.hpp"
#include "tavo_core/calc/activity.hpp"

namespace tavo_core::calc::day_timeline {
namespace {

constexpr double kUntrackedGapSeconds = 300.0;

}  // namespace

std::vector<Span> find_gaps(std::span<const Span> spans, double minimum_seconds) {
  std::vector<Span> kept;
  kept.reserve(spans.size());
  for (const auto& s : spans) {
    if (s.end > s.start) kept.push_back(s);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Span& a, const Span& b) { return a.start < b.start; });

  std::vector<Span> gaps;
  if (kept.empty()) return gaps;
  Instant cursor = kept.front().end;
  for (std::size_t i = 1; i < kept.size(); ++i) {
    if (seconds_between(cursor, kept[i].start) > minimum_seconds) gaps.push_back(Span{cursor, kept[i].start});
    cursor = std::max(cursor, kept[i].end);
  }
  return gaps;
}

std::vector<Span> active_runs_in_gaps(std::span<const Span> gaps, const std::set<std::int64_t>& active_minutes,
                                      Instant day_start) {
  std::vector<Span> runs;
  if (gaps.empty() || active_minutes.empty()) return runs;
  for (const auto& gap : gaps) {
    const std::int64_t first = minute_number(day_start, gap.start);
    const std::int64_t last = minute_count_ceil(day_start, gap.end);
    // Only the active minutes of the range matter: consecutive ones form a run.
    std::optional<std::int64_t> run_start;
    std::int64_t run_end = 0;  // the minute after the run's last
    for (auto it = active_minutes.lower_bound(first); it != active_minutes.end() && *it < last; ++it) {
      if (run_start && *it == run_end) {
        ++run_end;
        continue;
      }
      if (run_start) runs.push_back(Span{minute_instant(day_start, *run_start), minute_instant(day_start, run_end)});
      run_start = *it;
      run_end = *it + 1;
    }
    if (run_start) runs.push_back(Span{minute_instant(day_start, *run_start), minute_instant(day_start, run_end)});
  }
  return runs;
}

std::vector<Span> untracked_activity(std::span<const Span> spans, const std::set<std::int64_t>& active_minutes,
                                     Instant day_start, Instant end) {
  std::vector<Span> with_end(spans.begin(), spans.end());
  with_end.push_back(Span{end, add_seconds_f64(end, 1.0)});
  const auto gaps = find_gaps(with_end, kUntrackedGapSeconds);
  return active_runs_in_gaps(gaps, active_minutes, day_start);
}

std::pair<std::int64_t, std::int64_t> untracked_active_minutes(std::span<const Span> spans,
                                                               const std::set<std::int64_t>& active_minutes,
                                                               Instant day_start, Instant end) {
  const auto runs = untracked_activity(spans, active_minutes, day_start, end);
  double seconds = 0;
  for (const auto& run : runs) seconds += seconds_between(run.start, run.end);
  return {detail::trunc_i64(seconds / 60.0), static_cast<std::int64_t>(runs.size())};
}

}  // namespace tavo_core::calc::day_timeline
