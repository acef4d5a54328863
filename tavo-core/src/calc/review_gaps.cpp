#include "tavo_core/calc/review_gaps.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "calc/numeric.hpp"
#include "tavo_core/calc/day_timeline/gaps.hpp"

namespace tavo_core::calc {
namespace {

constexpr double kReviewGapMinimumSeconds = 899.0;
constexpr double kProposalMinimumSeconds = 900.0;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::int64_t active_minutes(std::span<const Instant> events, double idle_threshold_seconds) {
  if (events.size() < 2) return 0;
  std::vector<Instant> sorted(events.begin(), events.end());
  std::sort(sorted.begin(), sorted.end());
  double seconds = 0;
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const double d = seconds_between(sorted[i - 1], sorted[i]);
    if (d <= idle_threshold_seconds) seconds += d;
  }
  return detail::round_i64(seconds / 60.0);
}

std::int64_t active_minutes_in_span(const ActivityIndex& index, Instant start, Instant end, Instant day_start) {
  if (!(start < end)) return 0;
  const std::int64_t first = minute_number(day_start, start);
  const std::int64_t last = minute_count_ceil(day_start, end);
  if (first >= last) return 0;
  const auto& minutes = index.active_minutes;
  return static_cast<std::int64_t>(std::distance(minutes.lower_bound(first), minutes.lower_bound(last)));
}

std::string review_proposal_key(std::uint8_t source_kind, const std::optional<std::string>& external_id,
                                Instant start) {
  const bool has_id = external_id && !external_id->empty();
  if (source_kind == kSourceKindMeeting && has_id) return "meeting-" + *external_id;
  if (source_kind == kSourceKindAiSession && has_id) return "ai-" + *external_id;
  return fmt::format("range-{}", floor_div(start.unix_seconds(), 60));
}

std::vector<ReviewProposalSpan> review_gaps(std::span<const Span> entry_spans, const ActivityIndex& index,
                                            Instant day_start, Instant day_end, Instant now) {
  std::vector<ReviewProposalSpan> proposals;
  const Instant bound = std::min(day_end, now);
  if (!(day_start < bound)) return proposals;

  if (index.active_minutes.empty()) {
    for (const auto& gap : day_timeline::find_gaps(entry_spans, kReviewGapMinimumSeconds)) {
      if (gap.end <= bound && seconds_between(gap.start, gap.end) >= kProposalMinimumSeconds) {
        proposals.push_back(ReviewProposalSpan{gap.start, gap.end, false});
      }
    }
    return proposals;
  }

  // A one-second span ending at the day start makes the morning before the first entry a gap.
  std::vector<Span> spans(entry_spans.begin(), entry_spans.end());
  spans.push_back(Span{add_seconds_f64(day_start, -1.0), day_start});
  for (auto run : day_timeline::untracked_activity(spans, index.active_minutes, day_start, bound)) {
    run.end = std::min(run.end, bound);
    if (seconds_between(run.start, run.end) >= kProposalMinimumSeconds) {
      proposals.push_back(ReviewProposalSpan{run.start, run.end, true});
    }
  }
  return proposals;
}

UntrackedSummary untracked_summary(std::span<const Span> entry_spans, const ActivityIndex& index, Instant day_start,
                                   Instant now) {
  const auto stretches = review_gaps(entry_spans, index, day_start, now, now);
  double seconds = 0;
  for (const auto& stretch : stretches) seconds += seconds_between(stretch.start, stretch.end);
  return UntrackedSummary{detail::trunc_i64(seconds / 60.0), static_cast<std::int64_t>(stretches.size())};
}

}  // namespace tavo_core::calc
