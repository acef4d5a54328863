#include <gtest/gtest.h>

#include "store_writes_support.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/timers.hpp"

namespace tavo_storage {
namespace {

using tavo_core::Instant;
using tavo_core::WebhookEvent;
using testing::at;
using testing::ts;

class StoreTimerOps : public testing::WritePathFixture {
 protected:
  std::int64_t running_count() { return query_int("SELECT COUNT(*) FROM time_entry WHERE is_running = 1"); }
};
INSTANTIATE_TEST_SUITE_P(Paths, StoreTimerOps, ::testing::Bool(), testing::path_name);

TEST_P(StoreTimerOps, ReplaceModeStopsTheRunningEntriesAtNow) {
  add_running("a", "site", at(8, 0));
  add_running("b", "free", at(9, 0));
  const Instant now = at(10, 0, 30);
  auto started = store().start_timer("site", "Next", at(9, 30), false, now);
  ASSERT_TRUE(started) << started.error().message();
  EXPECT_TRUE(started->entry.entry.is_running);
  EXPECT_EQ(started->entry.entry.start_time, at(9, 30));
  EXPECT_EQ(started->entry.entry.last_heartbeat, now);
  ASSERT_EQ(started->stopped.size(), 2u);
  EXPECT_EQ(started->stopped[0].id, "b");  // newest start first
  EXPECT_EQ(started->stopped[0].end_time, now);
  EXPECT_EQ(started->stopped[1].duration, 120);
  ASSERT_EQ(started->changes.size(), 1u);
  EXPECT_EQ(started->changes[0].event, WebhookEvent::TimeEntryStarted);
  EXPECT_EQ(running_count(), 1);
  ASSERT_EQ(notified.size(), 1u);
  EXPECT_EQ(notified[0].rows.size(), 3u);
}

TEST_P(StoreTimerOps, ParallelModeKeepsTheOthersRunning) {
  add_running("a", "site", at(8, 0));
  auto started = store().start_timer("free", "Side", at(9, 0), true, at(9, 0));
  ASSERT_TRUE(started);
  EXPECT_TRUE(started->stopped.empty());
  EXPECT_FALSE(started->entry.entry.billable);  // the project's default
  EXPECT_EQ(running_count(), 2);
}

TEST_P(StoreTimerOps, AFailedStartStopsNothing) {
  add_running("a", "site", at(8, 0));
  const std::string before = entries_dump();
  exec("INSERT INTO project (id, client_id, name) VALUES ('orphan', NULL, 'Orphan')");
  for (auto project : {"orphan", "nothing"}) {
    auto refused = store().start_timer(project, "x", at(9, 0), false, at(9, 0));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Client or project not found");
  }
  // A project that vanished between the lookup and the write rolls the stops back.
  auto replaced = store().insert_entry_replacing_running("acme", "nothing", "x", at(9, 0), at(9, 0));
  ASSERT_FALSE(replaced);
  EXPECT_EQ(entries_dump(), before);
  EXPECT_TRUE(notified.empty());
}

TEST_P(StoreTimerOps, FreshAndStaleByHeartbeat) {
  wrote_through_frame = false;
  const Instant now = at(12, 0);
  add_running("exact", "site", at(11, 0));
  exec("UPDATE time_entry SET last_heartbeat = '" + ts(at(11, 58, 30)) + "' WHERE id = 'exact'");
  add_running("stale", "site", at(11, 0, 1));
  exec("UPDATE time_entry SET last_heartbeat = '" + ts(at(11, 58, 29, 999'000'000)) + "' WHERE id = 'stale'");
  add_running("nobeat", "free", at(11, 58));
  add_running("future", "free", at(11, 59));
  exec("UPDATE time_entry SET last_heartbeat = '" + ts(at(12, 5)) + "' WHERE id = 'future'");
  exec("INSERT INTO time_entry (id, is_running) VALUES ('nostart', 1)");

  auto split = store().running_entries_by_heartbeat(now);
  ASSERT_TRUE(split);
  std::vector<std::string> fresh;
  for (const auto& e : split->fresh) fresh.push_back(e.id);
  EXPECT_EQ(fresh, (std::vector<std::string>{"exact", "future"}));
  ASSERT_EQ(split->stale.size(), 2u);
  EXPECT_EQ(split->stale[0], (RecoveryOrphan{"stale", at(11, 0, 1), at(11, 58, 29, 999'000'000)}));
  EXPECT_EQ(split->stale[1], (RecoveryOrphan{"nobeat", at(11, 58), std::nullopt}));
  auto all = store().running_entries();
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 5u);
}

TEST_P(StoreTimerOps, HeartbeatWritesAllEntriesOutsideCapture) {
  add_running("a", "site", at(8, 0));
  add_running("b", "free", at(9, 0));
  wrote_through_frame = false;
  auto updated = store().record_heartbeat({"A", "b", "gone"}, at(10, 0, 0, 123'456'789));
  ASSERT_TRUE(updated);
  EXPECT_EQ(*updated, 2u);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry WHERE last_heartbeat = '2025-03-07 10:00:00.123'"), 2);
  EXPECT_TRUE(notified.empty());
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM tavo_changed_rows"), 0);
  auto none = store().record_heartbeat({"gone"}, at(10, 0));
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
  auto connection = store().lock_connection();
  EXPECT_FALSE(connection->in_transaction());
}

TEST_P(StoreTimerOps, RecoveryChoices) {
  add_running("a", "site", at(8, 0));
  exec("UPDATE time_entry SET last_heartbeat = '" + ts(at(8, 40)) + "' WHERE id = 'a'");
  add_running("b", "free", at(7, 0));
  const std::vector<RecoveryOrphan> orphans = {{"a", at(8, 0), at(8, 40)}, {"b", at(7, 0), std::nullopt}};

  auto stopped = store().resolve_recovery(orphans, RecoveryChoice::stopAtHeartbeat, at(12, 0));
  EXPECT_TRUE(stopped.failures.empty());
  EXPECT_EQ(stopped.changes.size(), 4u);  // stopped + created per entry
  EXPECT_EQ(query_text("SELECT end_time FROM time_entry WHERE id = 'a'"), ts(at(8, 40)));
  EXPECT_EQ(query_text("SELECT end_time FROM time_entry WHERE id = 'b'"), ts(at(7, 0)));
  const auto orphan_batch = store().stop_orphans_at_heartbeat({}, at(12, 0));
  EXPECT_EQ(orphan_batch.id.size(), 36u);
  EXPECT_EQ(orphan_batch.id.find_first_of("ABCDEF"), std::string::npos);

  auto resumed = store().resolve_recovery(orphans, RecoveryChoice::resume, at(12, 0));
  ASSERT_EQ(resumed.resumed.size(), 2u);
  EXPECT_EQ(resumed.resumed[0].id, "b");  // by start
  EXPECT_EQ(running_count(), 2);
  // Running again is no event the webhooks are told of.
  EXPECT_TRUE(resumed.changes.empty());

  invoice("a");
  auto discarded = store().resolve_recovery({orphans[0], orphans[1], {"gone", at(7, 0), std::nullopt}},
                                            RecoveryChoice::discard, at(12, 0));
  ASSERT_EQ(discarded.failures.size(), 1u);  // the invoiced entry stays; the missing one is no failure
  EXPECT_EQ(discarded.failures[0].entry_id, "a");
  EXPECT_EQ(discarded.failures[0].key, kDiscardFailedKey);
  EXPECT_EQ(discarded.failures[0].message, "Invoiced — read-only");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 1);
  // Only the entry that went carries a record, and it still names its project.
  ASSERT_EQ(discarded.changes.size(), 1u);
  EXPECT_EQ(discarded.changes[0].event, WebhookEvent::TimeEntryDeleted);
  const auto& gone = std::get<EntryWithRelations>(discarded.changes[0].content);
  EXPECT_EQ(gone.entry.id, "b");
  ASSERT_TRUE(gone.project);
  EXPECT_EQ(gone.project->id, "free");
}

TEST_P(StoreTimerOps, IdleBatches) {
  add_running("keep", "site", at(8, 0));
  add_running("a", "free", at(9, 0));
  add_running("b", "site", at(10, 30));
  auto running = store().running_entries();
  ASSERT_TRUE(running);
  auto none = store().stop_other_running(*running, at(10, 0), {"KEEP", "a", "b"}, at(11, 0));
  EXPECT_FALSE(none);

  auto batch = store().stop_other_running(*running, at(10, 0), {"KEEP"}, at(11, 0));
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->id.size(), 36u);
  EXPECT_EQ(batch->id.find_first_of("ABCDEF"), std::string::npos);
  ASSERT_EQ(batch->items.size(), 2u);
  EXPECT_EQ(batch->stopped.front().id, "a");  // by start
  EXPECT_TRUE(batch->outcome.failures.empty());
  // An entry that started after the idle instant ends at its own start.
  EXPECT_EQ(query_text("SELECT end_time || ' ' || duration FROM time_entry WHERE id = 'b'"), ts(at(10, 30)) + " 0");
  EXPECT_EQ(running_count(), 1);

  auto restarted = store().resolve_idle_recovery(batch->items, at(10, 0), IdleRecoveryChoice::asBreak, at(11, 0));
  EXPECT_TRUE(restarted.failures.empty());
  ASSERT_EQ(restarted.resumed.size(), 2u);
  EXPECT_EQ(restarted.resumed[0].start_time, at(11, 0));
  EXPECT_EQ(restarted.changes.size(), 2u);
  EXPECT_EQ(running_count(), 3);

  auto second = store().stop_other_running(*store().running_entries(), at(11, 30), {"KEEP"}, at(12, 0));
  ASSERT_TRUE(second);
  auto kept = store().resolve_idle_recovery(second->items, at(11, 30), IdleRecoveryChoice::keep, at(12, 0));
  EXPECT_TRUE(kept.failures.empty());
  EXPECT_TRUE(kept.changes.empty());
  EXPECT_EQ(running_count(), 3);
}

TEST(TimerFailures, RecordFailureLogsAndAppends) {
  tavo_core::log::Capture capture;
  TimerOutcome outcome;
  timers::record_failure(outcome, "e1", kSaveFailedKey, StoreError(TimeEntryError::Kind::NotFound));
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_EQ(outcome.failures[0].message, "Time entry not found");
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "tavo_storage::timers",
                               "tavo-storage timer: timer.error.saveFailed for e1: Time entry not found"));
}

}  // namespace
}  // namespace tavo_storage
