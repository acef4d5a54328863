#pragma once
// Minutes of real work from raw time stamps, and the untracked stretches of a day that
// the day review proposes as time entries, each with a stable key.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavo_core/calc/activity.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/time.hpp"

namespace tavo_core::calc {

// Where a time entry came from; only these two kinds carry their own proposal keys.
inline constexpr std::uint8_t kSourceKindMeeting = 2;
inline constexpr std::uint8_t kSourceKindAiSession = 3;

struct ReviewProposalSpan {
  Instant start;
  Instant end;
  bool has_activity = false;  // found through captured activity
};

// Whole minutes between neighbouring events, counting only pauses up to the threshold.
std::int64_t active_minutes(std::span<const Instant> events, double idle_threshold_seconds);

// Active minutes of the index that fall into [start, end), widened to whole minutes.
std::int64_t active_minutes_in_span(const ActivityIndex& index, Instant start, Instant end, Instant day_start);

// "meeting-<id>", "ai-<id>", or "range-<minutes since 1970 of the start>".
std::string review_proposal_key(std::uint8_t source_kind, const std::optional<std::string>& external_id,
                                Instant start);

// Untracked stretches of at least 15 minutes up to the earlier of day end and now: judged by
// the entries alone without activity, else the active runs inside the gaps.
std::vector<ReviewProposalSpan> review_gaps(std::span<const Span> entry_spans, const ActivityIndex& index,
                                            Instant day_start, Instant day_end, Instant now);

struct UntrackedSummary {
  std::int64_t minutes = 0;  // whole minutes, fraction dropped, saturating
  std::int64_t blocks = 0;
};
// The day's untracked stretches up to now, as the day review proposes them: their total length
// and how many there are.
UntrackedSummary untracked_summary(std::span<const Span> entry_spans, const ActivityIndex& index, Instant day_start,
                                   Instant now);

}  // namespace tavo_core::calc
