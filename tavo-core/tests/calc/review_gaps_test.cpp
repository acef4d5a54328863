#include "tavo_core/calc/review_gaps.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "calc/calc_test_support.hpp"

using calc_test::at;
using tavo_core::Instant;
using tavo_core::Span;
using namespace tavo_core::calc;

TEST(ReviewGaps, ActiveMinutesOfASession) {
  struct Case {
    std::vector<Instant> events;
    std::int64_t minutes;
  };
  const Case cases[] = {
      {{at(10), at(10, 4), at(10, 20)}, 4},
      {{at(10, 20), at(10), at(10, 4)}, 4},  // any order
      {{at(10), at(10, 5)}, 5},
      {{at(10), at(10, 0, 29)}, 0},
      {{at(10), at(10, 0, 30)}, 1},
      {{at(10)}, 0},
      {{}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(active_minutes(c.events, 300), c.minutes);
}

TEST(ReviewGaps, ActiveMinutesInASpan) {
  ActivityIndex index;
  for (std::int64_t m = 538; m < 545; ++m) index.active_minutes.insert(m);
  EXPECT_EQ(active_minutes_in_span(index, at(9, 0, 30), at(9, 2, 10), at(0)), 3);  // 540, 541, 542
  EXPECT_EQ(active_minutes_in_span(index, at(9, 2), at(9, 2), at(0)), 0);
  EXPECT_EQ(active_minutes_in_span(index, at(9, 3), at(9, 2), at(0)), 0);
}

TEST(ReviewGaps, ProposalKeys) {
  const Instant start = at(9, 30, 45);
  const std::string range = "range-" + std::to_string(start.unix_seconds() / 60);
  EXPECT_EQ(review_proposal_key(3, "s-42", start), "ai-s-42");
  EXPECT_EQ(review_proposal_key(2, "m-7", start), "meeting-m-7");
  EXPECT_EQ(review_proposal_key(2, std::nullopt, start), range);
  EXPECT_EQ(review_proposal_key(0, "x", start), range);
  EXPECT_EQ(review_proposal_key(0, std::nullopt, *Instant::from_unix(-30)), "range--1");
}

TEST(ReviewGaps, WithoutActivityTheEntriesDecide) {
  const ActivityIndex none;
  const std::vector<Span> short_gap = {{at(8), at(9)}, {at(9, 14, 59), at(10)}};
  EXPECT_TRUE(review_gaps(short_gap, none, at(0), at(24), at(23)).empty());

  const std::vector<Span> gap = {{at(8), at(9)}, {at(9, 15), at(10)}};
  const auto proposals = review_gaps(gap, none, at(0), at(24), at(23));
  ASSERT_EQ(proposals.size(), 1u);
  EXPECT_EQ(proposals[0].start, at(9));
  EXPECT_EQ(proposals[0].end, at(9, 15));
  EXPECT_FALSE(proposals[0].has_activity);

  // A gap that runs past now is dropped, not shortened; a future day has nothing.
  EXPECT_TRUE(review_gaps(gap, none, at(0), at(24), at(9, 10)).empty());
  EXPECT_TRUE(review_gaps(gap, none, at(24), at(48), at(23)).empty());
}

TEST(ReviewGaps, WithActivityTheRunsDecide) {
  ActivityIndex index;
  for (std::int64_t m = 0; m < 20; ++m) index.active_minutes.insert(m);        // 00:00-00:20 before any entry
  for (std::int64_t m = 600; m < 610; ++m) index.active_minutes.insert(m);     // 10 minutes: too short
  for (std::int64_t m = 720; m < 800; ++m) index.active_minutes.insert(m);     // 12:00-13:20, cut at now
  const std::vector<Span> entries = {{at(8), at(9)}};
  const auto proposals = review_gaps(entries, index, at(0), at(24), at(12, 40));
  ASSERT_EQ(proposals.size(), 2u);
  EXPECT_EQ(proposals[0].start, at(0));
  EXPECT_EQ(proposals[0].end, at(0, 20));
  EXPECT_TRUE(proposals[0].has_activity);
  EXPECT_EQ(proposals[1].start, at(12));
  EXPECT_EQ(proposals[1].end, at(12, 40));
}

TEST(ReviewGaps, TheUntrackedSummaryAddsUpTheStretchesUpToNow) {
  ActivityIndex index;
  for (std::int64_t m = 0; m < 20; ++m) index.active_minutes.insert(m);     // 20 minutes
  for (std::int64_t m = 600; m < 610; ++m) index.active_minutes.insert(m);  // too short to count
  for (std::int64_t m = 720; m < 800; ++m) index.active_minutes.insert(m);  // 40 minutes up to now
  const std::vector<Span> entries = {{at(8), at(9)}};
  const auto summary = untracked_summary(entries, index, at(0), at(12, 40, 30));
  EXPECT_EQ(summary.minutes, 60);  // 20 + 40.5, the half minute dropped
  EXPECT_EQ(summary.blocks, 2);

  // Without activity the gaps between entries count; nothing at all gives nothing.
  const std::vector<Span> gap = {{at(8), at(9)}, {at(9, 30), at(10)}};
  EXPECT_EQ(untracked_summary(gap, ActivityIndex{}, at(0), at(12)).minutes, 30);
  EXPECT_EQ(untracked_summary(gap, ActivityIndex{}, at(0), at(12)).blocks, 1);
  EXPECT_EQ(untracked_summary({}, ActivityIndex{}, at(0), at(12)).minutes, 0);
  EXPECT_EQ(untracked_summary({}, ActivityIndex{}, at(0), at(12)).blocks, 0);
}
