#include <gtest/gtest.h>

#include <string>

#include "store_writes_support.hpp"
#include "tavo_storage/day_review.hpp"

namespace tavo_storage {
namespace {

using tavo_core::Instant;
using testing::at;
using testing::utc;

// 2025-03-07 in Berlin (UTC+1): 2025-03-06 23:00 to 2025-03-07 23:00 UTC.
class DayReviewTest : public testing::WritePathFixture {
 protected:
  void SetUp() override {
    WritePathFixture::SetUp();
    wrote_through_frame = false;
  }
  DayReviewRequest request(bool capture = false, Instant now = utc(2025, 3, 8, 12, 0)) {
    DayReviewRequest r;
    r.day_start = utc(2025, 3, 6, 23, 0);
    r.day_end = utc(2025, 3, 7, 23, 0);
    r.now = now;
    r.capture_enabled = capture;
    return r;
  }
  // One sample in each minute from the start on.
  void add_samples(Instant start, int minutes, const std::string& bundle = "com.editor",
                   const std::string& app = "Editor") {
    for (int i = 0; i < minutes; ++i) {
      ASSERT_TRUE(store().insert_activity_sample(bundle, app, std::string("file"), *start.plus_seconds(60 * i + 10)));
    }
  }
  DayReview review(const DayReviewRequest& r) {
    auto built = store().day_review(r);
    EXPECT_TRUE(built) << (built ? "" : built.error().message());
    return built ? *built : DayReview{};
  }
};
INSTANTIATE_TEST_SUITE_P(Paths, DayReviewTest, ::testing::Bool(), testing::path_name);

TEST_P(DayReviewTest, GapsLieOnlyBetweenEntries) {
  EXPECT_EQ(review(request()).day, "2025-03-07");
  EXPECT_TRUE(review(request()).proposals.empty());

  add_entry("a", "site", at(8, 0), at(9, 0));
  add_entry("b", "site", at(9, 15), at(10, 0));       // 15 minutes after a
  add_entry("c", "site", at(10, 14, 59), at(11, 0));  // 14:59 after b
  const auto day = review(request());
  ASSERT_EQ(day.proposals.size(), 1u);
  const auto& gap = day.proposals[0];
  EXPECT_EQ(gap.kind, ProposalKind::Gap);
  EXPECT_EQ(gap.source, ProposalSource::Neutral);
  EXPECT_EQ(gap.start, at(9, 0));
  EXPECT_EQ(gap.end, at(9, 15));
  EXPECT_EQ(gap.key, "range-" + std::to_string(at(9, 0).unix_seconds() / 60));
  EXPECT_EQ(text_of(gap.kind), "gap");
}

TEST_P(DayReviewTest, ActivityRunsOfFifteenMinutesBecomeProposals) {
  add_samples(at(10, 0), 20);
  add_samples(at(14, 0), 14, "com.mail", "Mail");
  const auto day = review(request(true));
  ASSERT_EQ(day.proposals.size(), 1u);
  const auto& p = day.proposals[0];
  EXPECT_EQ(p.kind, ProposalKind::Activity);
  EXPECT_EQ(p.start, at(10, 0));
  EXPECT_EQ(p.end, at(10, 20));
  EXPECT_EQ(p.source, ProposalSource::DominantApp);
  EXPECT_EQ(p.app_name, "Editor");
  EXPECT_EQ(p.description, "Editor");
  EXPECT_EQ(p.project_id, std::nullopt);
  EXPECT_TRUE(review(request(false)).proposals.empty());
}

TEST_P(DayReviewTest, LearnedProjectsNeedAnActiveProjectAndClient) {
  add_samples(at(10, 0), 20);
  auto r = request(true);
  r.learned = tavo_core::AppProjectAssociations{{"com.editor", {{"SITE", 3}}}};
  auto day = review(r);
  ASSERT_EQ(day.proposals.size(), 1u);
  EXPECT_EQ(day.proposals[0].source, ProposalSource::LearnedApp);
  EXPECT_EQ(day.proposals[0].project_id, "site");
  EXPECT_EQ(day.proposals[0].client_name, "Acme");

  exec("UPDATE client SET is_active = 0 WHERE id = 'acme'");
  day = review(r);
  EXPECT_EQ(day.proposals.at(0).source, ProposalSource::DominantApp);
  EXPECT_EQ(day.proposals.at(0).project_id, std::nullopt);
}

TEST_P(DayReviewTest, TodayStopsAtNowAndARunningEntryCoversUpToIt) {
  add_entry("a", "site", at(7, 0), at(8, 0));
  add_running("r", "other", at(9, 0));
  const auto day = review(request(false, at(12, 0)));
  ASSERT_EQ(day.proposals.size(), 1u);
  EXPECT_EQ(day.proposals[0].start, at(8, 0));
  EXPECT_EQ(day.proposals[0].end, at(9, 0));
}

TEST_P(DayReviewTest, MeetingsAiSessionsAndDismissals) {
  exec("INSERT INTO time_entry (id, entry_description, start_time, end_time, duration, is_running) VALUES "
       "('m1', 'Standup', '2025-03-07 10:00:00.000', '2025-03-07 10:30:00.000', 30, 0),"
       "('ign', 'Ignored', '2025-03-07 10:30:00.000', '2025-03-07 10:55:00.000', 25, 0);"
       "INSERT INTO ignored_entry (entry_id, ignored_at) VALUES ('ign', '2025-03-07 10:00:00.000')");
  add_entry("ai1", "site", at(11, 0), at(13, 0));
  ASSERT_TRUE(store().upsert_open_ai_review(OpenAiReview{"ai1", at(12, 0), 60, 120}, at(13, 0)));
  auto r = request();
  r.meeting_suggestions["m1"] = MeetingSuggestion{"other", ProposalSource::PeluProject};

  auto day = review(r);
  ASSERT_EQ(day.proposals.size(), 2u);
  EXPECT_EQ(day.proposals[0].kind, ProposalKind::Meeting);
  EXPECT_EQ(day.proposals[0].key, "meeting-m1");
  EXPECT_EQ(day.proposals[0].source, ProposalSource::PeluProject);
  EXPECT_EQ(day.proposals[0].project_id, "other");
  EXPECT_EQ(day.proposals[1].kind, ProposalKind::AiSession);
  EXPECT_EQ(day.proposals[1].end, at(12, 0));
  EXPECT_EQ(day.proposals[1].project_id, "site");

  ASSERT_TRUE(store().set_day_proposal_dismissed("2025-03-07", "MEETING-M1", true, at(14, 0)));
  day = review(r);
  ASSERT_EQ(day.proposals.size(), 1u);
  EXPECT_EQ(day.dismissed_count, 1);
}

TEST_P(DayReviewTest, AcceptingProposals) {
  wrote_through_frame = true;
  DayProposal gap;
  gap.kind = ProposalKind::Gap;
  gap.key = "range-1";
  gap.start = at(9, 0);
  gap.end = at(9, 30);
  auto skipped = store().accept_day_proposals(gap, "Backfill", at(12, 0));
  ASSERT_FALSE(skipped);
  EXPECT_EQ(skipped.error().message(), "Project is required");

  gap.project_id = "SITE";
  gap.description = "  ";
  auto booked = store().accept_day_proposals(gap, "Backfill", at(12, 0));
  ASSERT_TRUE(booked) << booked.error().message();
  EXPECT_EQ(booked->entry.entry_description, "Backfill");
  EXPECT_EQ(booked->entry.client_id, "acme");
  EXPECT_EQ(booked->entry.end_time, at(9, 30));

  exec("INSERT INTO time_entry (id, entry_description, start_time, end_time, duration, is_running, zg_invoice_ref) "
       "VALUES ('m1', 'Call', '2025-03-07 10:00:00.000', '2025-03-07 10:30:00.000', 30, 0, 'INV-3')");
  DayProposal meeting;
  meeting.kind = ProposalKind::Meeting;
  meeting.entry_id = "m1";
  meeting.project_id = "site";
  auto locked = store().accept_day_proposals(meeting, "x", at(12, 0));
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().kind(), StoreError::Kind::InvoicedLocked);
  exec("UPDATE time_entry SET zg_invoice_ref = NULL WHERE id = 'm1'");
  auto assigned = store().accept_day_proposals(meeting, "x", at(12, 0));
  ASSERT_TRUE(assigned) << assigned.error().message();
  EXPECT_EQ(assigned->entry.project_id, "site");

  add_entry("ai1", "site", at(11, 0), at(13, 0));
  ASSERT_TRUE(store().upsert_open_ai_review(OpenAiReview{"ai1", at(13, 0), 60, 120}, at(13, 0)));
  DayProposal ai;
  ai.kind = ProposalKind::AiSession;
  ai.entry_id = "ai1";
  ai.start = at(11, 0);
  ai.end = at(13, 0);  // the active end equals the entry's end: nothing to trim
  auto kept = store().accept_day_proposals(ai, "x", at(14, 0));
  ASSERT_TRUE(kept) << kept.error().message();
  EXPECT_EQ(kept->entry.end_time, at(13, 0));
  EXPECT_TRUE(kept->changes.empty());
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM open_ai_review"), 0);

  ai.entry_id.reset();
  auto no_entry = store().accept_day_proposals(ai, "x", at(14, 0));
  ASSERT_FALSE(no_entry);
  EXPECT_EQ(no_entry.error().message(), "Time entry not found");
}

TEST(DayKey, FollowsTheLocalCalendar) {
  EXPECT_EQ(format_day_key(utc(2025, 3, 6, 23, 0), testing::berlin()), "2025-03-07");
  EXPECT_EQ(format_day_key(utc(2025, 3, 6, 22, 59, 59), testing::berlin()), "2025-03-06");
}

}  // namespace
}  // namespace tavo_storage
