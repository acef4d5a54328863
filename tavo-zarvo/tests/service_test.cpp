#include "tavo_zarvo/sync/service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "sync_fixture.hpp"
#include "tavo_testing/wait_until.hpp"

namespace tavo_zarvo::testing {
namespace {

using namespace std::chrono_literals;

class SuiteSyncTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    sync = sync::start(container(), local, pricing);
    exec("INSERT INTO client (id, name, is_active) VALUES ('acme', 'Acme', 1), ('beta', 'Beta', 1)");
    exec("INSERT INTO project (id, client_id, name, billable_default, is_active) VALUES ('site', 'acme', 'Site', 1, 1)");
  }
  void TearDown() override { sync::stop(*sync); }

  std::string org_name(const std::string& id) { return core_text("SELECT name FROM organizations WHERE id = '" + id + "'"); }
  std::int64_t org_writes(const std::string& id) {
    return core_int("SELECT COUNT(*) FROM event_log WHERE type = 'catalog.changed' AND urn = 'zarvo:core/org/" + id + "'");
  }
  void rename_client(const std::string& id, const std::string& name) {
    exec("UPDATE client SET name = '" + name + "' WHERE id = '" + id + "'");
  }
  static sync::ChangeBatch clients(std::set<std::string> ids) {
    sync::ChangeBatch batch;
    batch.client_ids = std::move(ids);
    return batch;
  }

  std::shared_ptr<sync::SuiteSync> sync;
};

TEST_F(SuiteSyncTest, TheFirstCycleIsAFullPassAndASuccessfulOneAllowsIncrementalCycles) {
  EXPECT_FALSE(sync->incremental_ok());
  sync->run_uplift_cycle();
  EXPECT_EQ(org_name("acme"), "Acme");
  EXPECT_EQ(org_name("beta"), "Beta");
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM engagements WHERE orgId = 'acme'"), 1);
  // The saved-back links were enqueued and are published unchanged by the next cycle.
  sync->run_uplift_cycle();
  EXPECT_TRUE(sync->incremental_ok());

  rename_client("acme", "Acme 2");
  rename_client("beta", "Beta 2");
  sync->enqueue_changes(clients({"acme"}));
  sync->run_uplift_cycle();
  EXPECT_EQ(org_name("acme"), "Acme 2");
  EXPECT_EQ(org_name("beta"), "Beta");  // not named in the changes

  sync->mark_full_repair();
  EXPECT_FALSE(sync->incremental_ok());
  sync->run_uplift_cycle();
  EXPECT_EQ(org_name("beta"), "Beta 2");
}

TEST_F(SuiteSyncTest, ABurstOfChangesRunsOneCycleAfterTheLast) {
  sync->run_uplift_cycle();
  sync->run_uplift_cycle();
  ASSERT_EQ(org_writes("acme"), 1);
  for (int n = 0; n < 20; ++n) {
    rename_client("acme", "Acme " + std::to_string(n));
    sync->enqueue_changes(clients({"acme"}));
    std::this_thread::sleep_for(15ms);  // the pace of the writes, not a wait for the result
  }
  ASSERT_TRUE(tavo_testing::wait_until([&] { return org_name("acme") == "Acme 19"; }));
  EXPECT_EQ(org_writes("acme"), 2);
}

TEST_F(SuiteSyncTest, LocalWritesAreAppliedAndPublishedByTheNextCycle) {
  sync->run_uplift_cycle();
  tavo_storage::UpdateClient rename{"beta", {}, std::string("Beta AG"), {}, {}, {}};
  ASSERT_TRUE(sync->apply_local_writes({rename}));
  EXPECT_EQ(local_text("SELECT name FROM client WHERE id = 'beta'"), "Beta AG");
  EXPECT_EQ(catalog_snapshots.load() > 0, true);
  ASSERT_TRUE(tavo_testing::wait_until([&] { return org_name("beta") == "Beta AG"; }));

  auto refused = sync->apply_local_writes({tavo_storage::DeleteClient{"acme"}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("Tavo store: database error: ")) << refused.error().message();
}

TEST_F(SuiteSyncTest, StopEndsAWaitingUpliftThreadWithoutItsCycleAndRefusesNewOnes) {
  sync->run_uplift_cycle();
  rename_client("acme", "Late");
  sync->enqueue_changes(clients({"acme"}));
  sync->stop();  // joins the uplift thread, which was still waiting for its deadline
  EXPECT_EQ(org_name("acme"), "Acme");
  sync->enqueue_changes(clients({"acme"}));
  sync->stop();
  EXPECT_EQ(org_name("acme"), "Acme");
  // A restarted sync takes the kept changes.
  sync->resume();
  sync->schedule_uplift();
  EXPECT_TRUE(tavo_testing::wait_until([&] { return org_name("acme") == "Late"; }));
}

TEST_F(SuiteSyncTest, AFailedCycleIsRetriedAfterAWaitThatDoublesTo300SecondsAndASuccessResetsIt) {
  core_exec("CREATE TRIGGER refuse_orgs BEFORE INSERT ON organizations BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The uplift thread runs the failed cycle (and the one its saved-back links ask for), then
  // waits for the retry.
  sync->schedule_uplift();
  ASSERT_TRUE(tavo_testing::wait_until([&] {
    const auto due = sync->next_cycle_due();
    return due && *due - std::chrono::steady_clock::now() > 25s;
  }));
  EXPECT_TRUE(sync->failing_since());
  auto wait = sync->next_retry_wait();
  EXPECT_TRUE(wait == 60s || wait == 120s) << wait.count();
  for (int n = 0; n < 4; ++n) {
    sync->note_cycle(false);
    wait = std::min<std::chrono::seconds>(2 * wait, 300s);
    EXPECT_EQ(sync->next_retry_wait(), wait);
  }
  EXPECT_EQ(wait, 300s);
  // A change brings its cycle forward; the retry does not put it off.
  sync->schedule_uplift();
  sync->schedule_retry(false);
  const auto due = sync->next_cycle_due();
  ASSERT_TRUE(due);
  EXPECT_LT(*due - std::chrono::steady_clock::now(), 1s);

  core_exec("DROP TRIGGER refuse_orgs");
  EXPECT_TRUE(tavo_testing::wait_until([&] { return org_name("acme") == "Acme"; }));
  EXPECT_TRUE(tavo_testing::wait_until([&] { return sync->next_retry_wait() == sync::SuiteSync::kFirstRetry; }));
}

TEST_F(SuiteSyncTest, ACycleWithoutFailuresSchedulesNoRetry) {
  EXPECT_TRUE(sync->run_uplift_cycle());
  sync->note_cycle(true);
  // The cycle the saved-back links asked for runs on the uplift thread and asks for no retry.
  EXPECT_TRUE(tavo_testing::wait_until([&] { return !sync->next_cycle_due(); }));
  std::this_thread::sleep_for(100ms);  // past that cycle's end, not a wait for a result
  EXPECT_FALSE(sync->next_cycle_due());
  EXPECT_FALSE(sync->failing_since());
  EXPECT_EQ(sync->next_retry_wait(), sync::SuiteSync::kFirstRetry);
}

TEST_F(SuiteSyncTest, TheFirstFailureTimeStaysUntilCleared) {
  EXPECT_FALSE(sync->failing_since());
  sync->mark_failure();
  const auto first = sync->failing_since();
  ASSERT_TRUE(first);
  std::this_thread::sleep_for(2ms);
  sync->mark_failure();
  EXPECT_EQ(sync->failing_since(), first);
  sync->clear_failure();
  EXPECT_FALSE(sync->failing_since());
}

TEST_F(SuiteSyncTest, EventReferencesAreTheRowsFound) {
  auto refs = sync->resolve_event_refs(std::string("site"), std::string("nobody"));
  ASSERT_TRUE(refs);
  ASSERT_TRUE(refs->project);
  EXPECT_EQ(refs->project->id, "site");
  EXPECT_FALSE(refs->client);
  auto none = sync->resolve_event_refs(std::nullopt, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->project || none->client);
}

}  // namespace
}  // namespace tavo_zarvo::testing
