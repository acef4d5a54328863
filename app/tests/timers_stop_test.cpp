#include <gtest/gtest.h>

#include "state_fixture.hpp"
#include "tavo_app/orchestrator/timers.hpp"

namespace tavo_app::testing {
namespace {

namespace ot = orchestrator::timers;

class StopTimer : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    site = add_project("Site");
    start = plus_s(clock->utc_now(), -3600);
  }
  std::string site;
  Instant start;
};

TEST_F(StopTimer, AnEntryThatDoesNotRunIsNoFailure) {
  const std::string id = add_running(site, start);
  ASSERT_TRUE(ot::stop_timer_at(*state, id, std::nullopt));
  ASSERT_TRUE(ot::stop_timer_at(*state, id, std::nullopt));
  ASSERT_TRUE(ot::stop_timer_at(*state, "no-such-entry", std::nullopt));
  EXPECT_EQ(webhooks->names().size(), 2u);  // stopped and created, once
}

TEST_F(StopTimer, TheRequestedEndMayNotLieAheadOrBeforeTheStart) {
  const std::string id = add_running(site, start);
  auto future = ot::stop_timer_at(*state, id, plus_s(clock->utc_now(), 91));
  ASSERT_FALSE(future);
  EXPECT_EQ(future.error(), "The end cannot be in the future.");
  auto at_start = ot::stop_timer_at(*state, id, start);
  ASSERT_FALSE(at_start);
  EXPECT_EQ(at_start.error(), "The end must be after the timer's start.");
  EXPECT_EQ(running_count(), 1);
  ASSERT_TRUE(ot::stop_timer_at(*state, id, plus_s(clock->utc_now(), 60)));
  EXPECT_EQ(end_of(id), clock->utc_now());
}

TEST_F(StopTimer, ResolvingTheStopInstant) {
  const Instant now = clock->utc_now();
  struct Case {
    const char* name;
    std::optional<Instant> start;
    std::optional<Instant> requested;
    std::optional<Instant> expected;  // none: refused
  };
  const Case cases[] = {
      {"no requested end", plus_s(now, 10), std::nullopt, now},
      {"90 s ahead", start, plus_s(now, 90), now},
      {"90.001 s ahead", start, plus_ms(now, 90'001), std::nullopt},
      {"in the past", start, plus_s(now, -60), plus_s(now, -60)},
      {"equal to the start", start, start, std::nullopt},
      {"no start", std::nullopt, plus_s(now, -60), plus_s(now, -60)},
  };
  for (const auto& c : cases) {
    auto resolved = ot::resolve_stop_instant(c.start, c.requested, now);
    EXPECT_EQ(resolved.has_value(), c.expected.has_value()) << c.name;
    if (resolved && c.expected) {
      EXPECT_EQ(*resolved, *c.expected) << c.name;
    }
  }
}

TEST_F(StopTimer, AfterASleepDuringAnInstallTheEntryEndsAtItsHeartbeat) {
  const Instant beat = plus_s(clock->utc_now(), -1200);
  const std::string id = add_running(site, start, beat);
  state->install_gate().lock()->heartbeat_frozen = true;
  ASSERT_TRUE(ot::stop_timer_at(*state, id, std::nullopt));
  EXPECT_EQ(end_of(id), beat);
}

TEST_F(StopTimer, ADeferredIdleRecoveryCapsTheEnd) {
  const std::string listed = add_running(site, start);
  const std::string before_start = add_running(site, plus_s(clock->utc_now(), -600));
  const Instant idle_start = plus_s(clock->utc_now(), -1800);
  state->update_runtime([&](state::PersistedRuntime& r) {
    std::string upper = listed;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    r.deferred_idle_recovery = state::DeferredIdleRecovery{idle_start, {upper, before_start}};
  });
  ASSERT_TRUE(ot::stop_timer_at(*state, listed, std::nullopt));
  EXPECT_EQ(end_of(listed), idle_start);
  ASSERT_TRUE(ot::stop_timer_at(*state, before_start, std::nullopt));
  EXPECT_EQ(end_of(before_start), plus_s(clock->utc_now(), -600));
}

TEST_F(StopTimer, StopAllStopsTheOthersWhenOneFails) {
  const std::string a = add_running(site, plus_s(clock->utc_now(), -300));
  const std::string b = add_running(site, plus_s(clock->utc_now(), -200));
  const std::string c = add_running(site, plus_s(clock->utc_now(), -100));
  exec("CREATE TRIGGER refuse_b BEFORE UPDATE OF end_time ON time_entry WHEN NEW.id = '" + b +
       "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto stopped = ot::stop_all(*state);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().starts_with("Stopping the timer failed")) << stopped.error();
  EXPECT_NE(stopped.error().find("refused"), std::string::npos) << stopped.error();
  EXPECT_FALSE(store().get_entry(a).value()->is_running);
  EXPECT_TRUE(store().get_entry(b).value()->is_running);
  EXPECT_FALSE(store().get_entry(c).value()->is_running);
  exec("DROP TRIGGER refuse_b");
  ASSERT_TRUE(ot::stop_all(*state));
  ASSERT_TRUE(ot::stop_all(*state));
  EXPECT_EQ(running_count(), 0);
}

TEST_F(StopTimer, ChangingTheRunningEntry) {
  const std::string id = add_running(site, start);
  tavo_storage::RunningEntryUpdate update;
  update.description = "Renamed";
  update.project_id = "";
  ASSERT_TRUE(ot::update_running_entry(*state, id, update));
  auto entry = store().get_entry(id).value();
  EXPECT_EQ(entry->entry_description, "Renamed");
  EXPECT_EQ(entry->project_id, site);

  const std::string docs = add_project("Docs", "Other");
  update = {};
  update.project_id = docs;
  ASSERT_TRUE(ot::update_running_entry(*state, id, update));
  EXPECT_EQ(store().get_entry(id).value()->client_id, client_of(docs));

  ASSERT_TRUE(ot::stop_timer_at(*state, id, std::nullopt));
  auto refused = ot::update_running_entry(*state, id, update);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("not running"), std::string::npos) << refused.error();
}

TEST_F(StopTimer, AfterASleepDuringAnInstallARunningEntryCannotChange) {
  const std::string running = add_running(site, start);
  const std::string ended = add_running(site, plus_s(start, -3600));
  ASSERT_TRUE(ot::stop_timer_at(*state, ended, start));
  state->install_gate().lock()->installing = true;
  tavo_storage::RunningEntryUpdate update;
  update.description = "x";
  auto allowed = ot::update_running_entry(*state, running, update);  // an install alone allows it
  ASSERT_TRUE(allowed) << allowed.error();
  state->install_gate().lock()->heartbeat_frozen = true;
  auto refused = ot::update_running_entry(*state, running, update);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Tavo is installing an update. Try again after it restarts.");
  EXPECT_TRUE(orchestrator::acquire_entry_guard(*state, ended));
  EXPECT_TRUE(orchestrator::acquire_entry_guard(*state, "nothing"));
}

TEST_F(StopTimer, TheAgentStopKeepsTheEndWithinTheEntryAndReadsTheEntryBack) {
  const std::string id = add_running(site, start);
  auto summary = ot::finalize_agent_entry(*state, id, plus_s(start, 600));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->entry_id, id);
  EXPECT_EQ(summary->start, start);
  EXPECT_EQ(summary->end, plus_s(start, 600));
  EXPECT_EQ(summary->project_id, site);
  EXPECT_EQ(summary->project_name, "Site");
  EXPECT_EQ(end_of(id), plus_s(start, 600));
  EXPECT_FALSE(ot::finalize_agent_entry(*state, id, std::nullopt));  // no longer running

  // An end before the start stops the entry at its start instead of leaving it running.
  const std::string early = add_running(site, start);
  auto at_start = ot::finalize_agent_entry(*state, early, plus_s(start, -600));
  ASSERT_TRUE(at_start);
  EXPECT_EQ(at_start->end, start);
  EXPECT_EQ(end_of(early), start);
  const std::string ahead = add_running(site, start);
  auto at_now = ot::finalize_agent_entry(*state, ahead, plus_s(clock->utc_now(), 3600));
  ASSERT_TRUE(at_now);
  EXPECT_EQ(at_now->end, clock->utc_now());
}

}  // namespace
}  // namespace tavo_app::testing
