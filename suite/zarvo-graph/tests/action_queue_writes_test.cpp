#include <gtest/gtest.h>

#include <set>
#include <string>

#include "test_support.hpp"
#include "zarvo_graph/core_store/core_store.hpp"

namespace zarvo_graph::core_store {
namespace {

using namespace std::chrono_literals;
using zarvo_graph::testing::TempDir;

tavo_core::Instant at(const char* text) { return *db::parse_timestamp_text(text); }

class ActionQueueWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = CoreStore::open(tmp.path());
    ASSERT_TRUE(opened) << opened.error().message();
    store.emplace(std::move(opened).value());
    exec("INSERT INTO action_registry VALUES ('tavo.a', 'tavo', 'A', '{}', '{}', '2026-01-01 00:00:00.000'),"
         " ('tavo.b', 'tavo', 'B', '{}', '{}', '2026-01-01 00:00:00.000'),"
         " ('ranvo.x', 'ranvo', 'X', '{}', '{}', '2026-01-01 00:00:00.000')");
  }

  void exec(const std::string& sql) {
    auto db = store->lock_connection();
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->exec(sql)) << sql;
  }

  void row(const std::string& id, const std::string& action, const std::string& state, const std::string& created,
           const std::string& updated = "") {
    exec("INSERT INTO action_queue (id, actionId, paramsJSON, state, createdAt, updatedAt) VALUES ('" + id + "', '" +
         action + "', '{\"n\":1}', '" + state + "', '" + created + "', '" + (updated.empty() ? created : updated) + "')");
  }

  std::optional<std::string> text(const std::string& sql) {
    auto db = store->lock_connection();
    auto value = (*db)->query_text(sql);
    return value ? *value : std::nullopt;
  }
  std::string state_of(const std::string& id) {
    return text("SELECT state FROM action_queue WHERE id = '" + id + "'").value_or("(gone)");
  }
  std::int64_t count() {
    auto db = store->lock_connection();
    return **(*db)->query_int64("SELECT count(*) FROM action_queue");
  }

  TempDir tmp;
  std::optional<CoreStore> store;
};

TEST_F(ActionQueueWritesTest, AnEmptyQueueGivesNothingAndChangesNothing) {
  EXPECT_FALSE(*store->claim_next_action(1s, SuiteApp::Tavo));
  EXPECT_FALSE(*store->claim_next_confirmation(1s, SuiteApp::Tavo));
  const auto now = tavo_core::Instant::now();
  EXPECT_EQ(*store->fail_stale_running_actions(1s, SuiteApp::Tavo, "x", now, now), 0u);
  EXPECT_EQ(*store->expire_unclaimed_actions(1s, SuiteApp::Tavo, "x", now, now), 0u);
  EXPECT_EQ(*store->prune_finished_actions(1s, SuiteApp::Tavo, now), 0u);
  EXPECT_EQ(count(), 0);
}

TEST_F(ActionQueueWritesTest, ClaimsTheOldestOwnRunFirstAndInsertionOrderBreaksTies) {
  row("late", "tavo.a", "pending", "2026-03-01 10:00:01.000");
  row("second", "tavo.b", "pending-app", "2026-03-01 10:00:00.000");
  row("other", "ranvo.x", "pending", "2026-03-01 09:00:00.000");
  row("unregistered", "nobody.y", "pending", "2026-03-01 09:00:00.000");
  row("first", "tavo.a", "pending", "2026-03-01 10:00:00.000");
  // Same createdAt: "second" was inserted before "first".
  std::vector<std::string> order;
  for (;;) {
    auto claimed = store->claim_next_action(1s, SuiteApp::Tavo);
    ASSERT_TRUE(claimed) << claimed.error().message();
    if (!*claimed) break;
    EXPECT_EQ((*claimed)->state, ActionState::Running);
    EXPECT_EQ((*claimed)->params_json, "{\"n\":1}");
    EXPECT_GT((*claimed)->updated_at, (*claimed)->created_at);
    EXPECT_EQ(state_of((*claimed)->id), "running");
    order.push_back((*claimed)->id);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"second", "first", "late"}));
  EXPECT_EQ(state_of("other"), "pending");
  EXPECT_EQ(state_of("unregistered"), "pending");
}

TEST_F(ActionQueueWritesTest, ConfirmationClaimTakesOnlyPendingConfirmRowsAndStartRequiresConfirming) {
  row("ask", "tavo.a", "pending-confirm", "2026-03-01 10:00:00.000");
  row("plain", "tavo.a", "pending", "2026-03-01 09:00:00.000");
  auto claimed = store->claim_next_confirmation(1s, SuiteApp::Tavo);
  ASSERT_TRUE(claimed && *claimed);
  EXPECT_EQ((*claimed)->id, "ask");
  EXPECT_EQ((*claimed)->state, ActionState::Pending);
  EXPECT_EQ(state_of("ask"), "confirming");
  EXPECT_FALSE(*store->claim_next_confirmation(1s, SuiteApp::Tavo));

  EXPECT_FALSE(*store->start_confirmed_action(1s, "plain"));
  EXPECT_FALSE(*store->start_confirmed_action(1s, "missing"));
  EXPECT_TRUE(*store->start_confirmed_action(1s, "ask"));
  EXPECT_EQ(state_of("ask"), "running");
  EXPECT_FALSE(*store->start_confirmed_action(1s, "ask"));
}

TEST_F(ActionQueueWritesTest, AConfirmingRunPastTheExpiryCannotBeStartedAnyMore) {
  row("ask", "tavo.a", "confirming", "2026-03-01 10:00:00.000");
  auto expired = store->expire_unclaimed_actions(1s, SuiteApp::Tavo, "verfallen", at("2026-03-01 10:02:00.001"),
                                                 at("2026-03-01 10:00:00.001"));
  ASSERT_TRUE(expired);
  EXPECT_EQ(*expired, 1u);
  EXPECT_EQ(state_of("ask"), "failed");
  EXPECT_EQ(text("SELECT errorText FROM action_queue WHERE id = 'ask'"), "verfallen");
  EXPECT_FALSE(*store->start_confirmed_action(1s, "ask"));
}

TEST_F(ActionQueueWritesTest, SweepsCompareStrictlyWithTheirCutoffs) {
  struct Case {
    const char* name;
    const char* stamp;   // createdAt and updatedAt of the row
    const char* cutoff;  // passed to the sweep
    bool changed;
  };
  const Case cases[] = {
      {"one millisecond before the cutoff", "2026-03-01 10:00:00.000", "2026-03-01 10:00:00.001", true},
      {"exactly at the cutoff", "2026-03-01 10:00:00.000", "2026-03-01 10:00:00.000", false},
      {"after the cutoff", "2026-03-01 10:00:00.001", "2026-03-01 10:00:00.000", false},
  };
  const auto now = at("2026-03-01 12:00:00.000");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM action_queue");
    row("run", "tavo.a", "running", c.stamp);
    row("wait", "tavo.a", "pending-confirm", c.stamp);
    row("done", "tavo.a", "done", c.stamp);
    EXPECT_EQ(*store->fail_stale_running_actions(1s, SuiteApp::Tavo, "stale", now, at(c.cutoff)), c.changed ? 1u : 0u);
    EXPECT_EQ(*store->expire_unclaimed_actions(1s, SuiteApp::Tavo, "expired", now, at(c.cutoff)), c.changed ? 1u : 0u);
    EXPECT_EQ(*store->prune_finished_actions(1s, SuiteApp::Tavo, at(c.cutoff)), c.changed ? 1u : 0u);
    EXPECT_EQ(state_of("run"), c.changed ? "failed" : "running");
    EXPECT_EQ(state_of("wait"), c.changed ? "failed" : "pending-confirm");
    EXPECT_EQ(state_of("done"), c.changed ? "(gone)" : "done");
  }
}

TEST_F(ActionQueueWritesTest, AStaleSweepAtFifteenMinutesAndOneMillisecondFailsTheRun) {
  row("run", "tavo.a", "running", "2026-03-01 10:00:00.000");
  const auto stale = [&](const char* now_text) {
    const auto now = at(now_text);
    return *store->fail_stale_running_actions(1s, SuiteApp::Tavo, "abgebrochen", now, *now.plus_seconds(-900));
  };
  EXPECT_EQ(stale("2026-03-01 10:15:00.000"), 0u);
  EXPECT_EQ(stale("2026-03-01 10:15:00.001"), 1u);
  EXPECT_EQ(text("SELECT updatedAt FROM action_queue WHERE id = 'run'"), "2026-03-01 10:15:00.001");
}

TEST_F(ActionQueueWritesTest, SweepsLeaveOtherApplicationsAndUnregisteredActionsAlone) {
  for (const char* state : {"pending", "running", "done"}) {
    row(std::string("ranvo-") + state, "ranvo.x", state, "2020-01-01 00:00:00.000");
    row(std::string("none-") + state, "nobody.y", state, "2020-01-01 00:00:00.000");
  }
  const auto now = tavo_core::Instant::now();
  EXPECT_EQ(*store->fail_stale_running_actions(1s, SuiteApp::Tavo, "x", now, now), 0u);
  EXPECT_EQ(*store->expire_unclaimed_actions(1s, SuiteApp::Tavo, "x", now, now), 0u);
  EXPECT_EQ(*store->prune_finished_actions(1s, SuiteApp::Tavo, now), 0u);
  EXPECT_EQ(count(), 6);
  // The owner's own sweeps do reach its rows.
  EXPECT_EQ(*store->prune_finished_actions(1s, SuiteApp::Ranvo, now), 1u);
}

TEST_F(ActionQueueWritesTest, PruningDeletesOnlyFinishedRunsOlderThanThirtyDays) {
  const auto now = at("2026-03-31 12:00:00.000");
  const auto cutoff = *now.plus_seconds(-2'592'000);
  row("old-done", "tavo.a", "done", "2026-03-01 11:59:59.999");
  row("edge-failed", "tavo.a", "failed", "2026-03-01 12:00:00.000");
  row("ancient-running", "tavo.a", "running", "2000-01-01 00:00:00.000");
  EXPECT_EQ(*store->prune_finished_actions(1s, SuiteApp::Tavo, cutoff), 1u);
  EXPECT_EQ(state_of("old-done"), "(gone)");
  EXPECT_EQ(state_of("edge-failed"), "failed");
  EXPECT_EQ(state_of("ancient-running"), "running");
}

TEST_F(ActionQueueWritesTest, OutcomesByIdCarryNoStateCondition) {
  row("run", "tavo.a", "running", "2026-03-01 10:00:00.000");
  const auto now = at("2026-03-01 11:00:00.000");
  ASSERT_TRUE(store->fail_stale_running_actions(1s, SuiteApp::Tavo, "abgebrochen", now, now));
  ASSERT_TRUE(store->complete_action(1s, "run", "{\"ok\":true}"));
  EXPECT_EQ(state_of("run"), "done");
  EXPECT_EQ(text("SELECT resultJSON FROM action_queue WHERE id = 'run'"), "{\"ok\":true}");
  EXPECT_EQ(text("SELECT errorText FROM action_queue WHERE id = 'run'"), "abgebrochen");
  EXPECT_NE(text("SELECT updatedAt FROM action_queue WHERE id = 'run'"), "2026-03-01 11:00:00.000");

  ASSERT_TRUE(store->fail_action(1s, "run", "kaputt"));
  EXPECT_EQ(state_of("run"), "failed");
  EXPECT_TRUE(store->complete_action(1s, "missing", "{}"));
  EXPECT_TRUE(store->fail_action(1s, "missing", "x"));
  EXPECT_EQ(count(), 1);
}

TEST_F(ActionQueueWritesTest, QueuingOnceSkipsWhileARunIsLive) {
  struct Case {
    const char* state;
    bool live;
  };
  const Case cases[] = {{"pending", true},          {"pending-app", true}, {"running", true},
                        {"pending-confirm", false}, {"confirming", false}, {"done", false},
                        {"failed", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    exec("DELETE FROM action_queue");
    row("earlier", "ranvo.x", c.state, "2026-03-01 10:00:00.000");
    auto queued = store->enqueue_action_unless_pending(1s, "new", "ranvo.x", "{}", "2026-03-01 10:00:01.000");
    ASSERT_TRUE(queued) << queued.error().message();
    EXPECT_EQ(queued->has_value(), !c.live);
    EXPECT_EQ(state_of("new"), c.live ? "(gone)" : "pending-app");
  }
}

TEST_F(ActionQueueWritesTest, QueueActionMakesLowerCaseIdsAndStatesByOwner) {
  auto first = store->queue_action("tavo.a", "{}");
  auto second = store->queue_action("tavo.a", "{}");
  auto foreign = store->queue_action("ranvo.x", "{\"a\":1}");
  auto unregistered = store->queue_action("nobody.y", "{}");
  ASSERT_TRUE(first && second && foreign && unregistered);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->size(), 36u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef-"), std::string::npos);
  EXPECT_EQ((*first)[14], '4');
  EXPECT_EQ(state_of(*first), "pending");
  EXPECT_EQ(state_of(*foreign), "pending-app");
  EXPECT_EQ(state_of(*unregistered), "pending");
  EXPECT_EQ(text("SELECT count(*) FROM action_queue WHERE createdAt = updatedAt"), "4");

  auto once = store->enqueue_action_unless_pending("tavo.a", "{}");
  ASSERT_TRUE(once);
  EXPECT_FALSE(*once);
  auto fresh = store->enqueue_action_unless_pending("tavo.b", "{}");
  ASSERT_TRUE(fresh && *fresh);
  EXPECT_EQ(state_of(**fresh), "pending");
  EXPECT_EQ((*fresh)->size(), 36u);
  EXPECT_EQ((*fresh)->find_first_not_of("0123456789ABCDEF-"), std::string::npos);
}

TEST_F(ActionQueueWritesTest, ARowWithAnUnknownStateIsNoRecord) {
  auto db = store->lock_connection();
  ASSERT_TRUE((*db)->exec("INSERT INTO action_queue VALUES ('q', 'tavo.a', '{}', 'paused', NULL, NULL, "
                          "'2026-03-01 10:00:00.000', '2026-03-01 10:00:00.000')"));
  auto select = (*db)->prepare("SELECT * FROM action_queue");
  ASSERT_TRUE(select && *select->step());
  auto mapped = QueuedAction::from_row(*select);
  ASSERT_TRUE(mapped);
  EXPECT_FALSE(*mapped);
}

}  // namespace
}  // namespace zarvo_graph::core_store
