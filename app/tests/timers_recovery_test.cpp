#include <gtest/gtest.h>

#include "state_fixture.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::testing {
namespace {

namespace ot = orchestrator::timers;
using tavo_storage::RecoveryChoice;
using tavo_storage::RecoveryOrphan;

class Recovery : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    site = add_project("Site");
  }
  Instant ago(std::int64_t seconds) { return plus_s(clock->utc_now(), -seconds); }
  std::string prompt_id() {
    auto inner = state->lock_prompts();
    return inner->recovery ? inner->recovery->id : std::string();
  }
  std::vector<std::string> prompt_entries() {
    auto inner = state->lock_prompts();
    std::vector<std::string> ids;
    if (inner->recovery) {
      for (const auto& o : inner->recovery->orphans) ids.push_back(o.entry_id);
    }
    return ids;
  }
  std::string site;
};

TEST_F(Recovery, TheHeartbeatTickWritesEveryRunningEntryUnlessFrozen) {
  const std::string a = add_running(site, ago(600));
  const std::string b = add_running(site, ago(300), ago(200));
  ot::heartbeat_tick(*state);
  EXPECT_EQ(heartbeat_of(a), clock->utc_now());
  EXPECT_EQ(heartbeat_of(b), clock->utc_now());
  for (int tick = 0; tick < 3; ++tick) {
    clock->advance(std::chrono::milliseconds(30'000));
    ot::heartbeat_tick(*state);
    EXPECT_EQ(heartbeat_of(a), clock->utc_now()) << tick;
  }
  const Instant last = clock->utc_now();
  state->install_gate().lock()->heartbeat_frozen = true;
  clock->advance(std::chrono::milliseconds(30'000));
  ot::heartbeat_tick(*state);
  EXPECT_EQ(heartbeat_of(a), last);
  EXPECT_TRUE(webhooks->names().empty());
}

TEST_F(Recovery, TheStartScanAsksAboutEntriesSilentForMoreThanNinetySeconds) {
  // A simulated crash: the heartbeats stopped at different times before this start.
  const std::string exact = add_running(site, ago(3600), ago(90));
  const std::string stale = add_running(site, ago(3600), plus_ms(ago(90), -1));
  const std::string no_beat = add_running(site, ago(120));
  tavo_core::log::Capture capture;
  ot::scan_running_at_start(*state);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::info, ot::kLogTarget, "running timers at start: 1 healthy, 2 orphaned"));
  EXPECT_TRUE(store().get_entry(exact).value()->is_running);
  EXPECT_EQ(end_of(stale), plus_ms(ago(90), -1));
  EXPECT_EQ(end_of(no_beat), ago(120));
  EXPECT_EQ(prompt_entries(), (std::vector<std::string>{stale, no_beat}));
  EXPECT_EQ(prompt_id().size(), 36u);
  EXPECT_EQ(alerts->recovery_asked, 0);  // no windows yet

  ot::show_pending_recovery_prompt(*state);
  EXPECT_EQ(alerts->recovery_asked, 1);
  app->surface_registered = false;
  ot::show_pending_recovery_prompt(*state);
  EXPECT_EQ(alerts->recovery_asked, 1);
}

TEST_F(Recovery, ASecondRegistrationMergesAndRenewsThePrompt) {
  const std::string a = add_running(site, ago(600));
  ASSERT_TRUE(ot::register_orphans(*state, {RecoveryOrphan{a, ago(600), std::nullopt}}));
  const std::string first_id = prompt_id();
  const std::string b = add_running(site, ago(300));
  ASSERT_TRUE(ot::register_orphans(
      *state, {RecoveryOrphan{a, ago(600), ago(10)}, RecoveryOrphan{b, ago(300), std::nullopt}}));
  EXPECT_NE(prompt_id(), first_id);
  EXPECT_EQ(prompt_entries(), (std::vector<std::string>{a, b}));
  EXPECT_FALSE(state->lock_prompts()->recovery->orphans[0].last_heartbeat);  // the older record wins
  EXPECT_FALSE(ot::register_orphans(*state, {}));

  tavo_core::log::Capture capture;
  ASSERT_TRUE(ot::apply_recovery_choice(*state, first_id, RecoveryChoice::discard));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::info, ot::kLogTarget, "stale recovery answer ignored"));
  EXPECT_EQ(prompt_entries().size(), 2u);
}

TEST_F(Recovery, TheAnswers) {
  const std::string a = add_running(site, ago(600), ago(400));
  const std::string b = add_running(site, ago(500), ago(300));
  ot::scan_running_at_start(*state);
  ASSERT_EQ(prompt_entries().size(), 2u);

  state->install_gate().lock()->installing = true;
  auto refused = ot::apply_recovery_choice(*state, prompt_id(), RecoveryChoice::resume);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Tavo is installing an update. Try again after it restarts.");
  EXPECT_EQ(prompt_entries().size(), 2u);
  state->install_gate().lock()->installing = false;

  exec("DELETE FROM time_entry WHERE id = '" + b + "'");
  const std::string id = prompt_id();
  ASSERT_TRUE(ot::apply_recovery_choice(*state, id, RecoveryChoice::resume));
  EXPECT_FALSE(state->lock_prompts()->recovery);
  EXPECT_EQ(alerts->withdrawn, std::vector<std::string>{id});
  EXPECT_TRUE(store().get_entry(a).value()->is_running);
  EXPECT_FALSE(store().get_entry(a).value()->end_time);
  ASSERT_EQ(alerts->errors.size(), 1u);
  EXPECT_EQ(alerts->errors[0].first, "timer.error.resumeFailed");
  EXPECT_TRUE(state->lock_windows()->last_error->starts_with("The timer could not be resumed"));
}

TEST_F(Recovery, DiscardDeletesTheWholeEntry) {
  const std::string a = add_running(site, ago(600), ago(400));
  ot::scan_running_at_start(*state);
  ASSERT_TRUE(ot::apply_recovery_choice(*state, prompt_id(), RecoveryChoice::discard));
  EXPECT_FALSE(store().get_entry(a).value());
}

TEST_F(Recovery, AWakeAfterTenMinutesEndsTheTimersAtTheSleepStart) {
  const Instant slept_at = ago(600);
  const std::string beat_after = add_running(site, ago(3600), ago(30));
  const std::string started_after = add_running(site, ago(300));
  // Started after the sleep began (09:55 for a sleep from 09:50), with a heartbeat at 09:59.
  const std::string started_and_beat_after = add_running(site, ago(300), ago(60));
  const std::string beat_before = add_running(site, ago(3600), ago(700));
  ot::recover_after_wake(*state, clock->utc_now(), 600.0);
  EXPECT_EQ(end_of(beat_after), slept_at);
  EXPECT_EQ(end_of(started_after), ago(300));
  EXPECT_EQ(end_of(started_and_beat_after), ago(300));
  EXPECT_EQ(end_of(beat_before), ago(700));
  EXPECT_EQ(prompt_entries().size(), 4u);
  EXPECT_EQ(alerts->recovery_asked, 1);
}

TEST_F(Recovery, AShortWakeOrOneWithoutTimersChangesNothing) {
  ot::recover_after_wake(*state, clock->utc_now(), 600.0);
  const std::string a = add_running(site, ago(3600), ago(20));
  tavo_core::log::Capture capture;
  ot::recover_after_wake(*state, clock->utc_now(), 90.0);
  EXPECT_TRUE(store().get_entry(a).value()->is_running);
  EXPECT_FALSE(state->lock_prompts()->recovery);
  EXPECT_TRUE(capture.records().empty());
}

TEST_F(Recovery, AWakeDuringAnInstallWritesCheckpointsAndTheNextStartAsks) {
  const std::string a = add_running(site, ago(3600), ago(30));
  state->install_gate().lock()->installing = true;
  ot::recover_after_wake(*state, clock->utc_now(), 600.0);
  EXPECT_TRUE(store().get_entry(a).value()->is_running);
  EXPECT_EQ(heartbeat_of(a), ago(600));
  EXPECT_FALSE(state->lock_prompts()->recovery);
  EXPECT_TRUE(state->install_gate().lock()->heartbeat_frozen);
  ot::heartbeat_tick(*state);
  EXPECT_EQ(heartbeat_of(a), ago(600));

  // The instance after the update restart.
  state = load();
  ot::scan_running_at_start(*state);
  EXPECT_EQ(end_of(a), ago(600));
  EXPECT_EQ(prompt_entries(), std::vector<std::string>{a});
}

TEST_F(Recovery, AFailedInstallAfterASleepAsksInTheRunningInstance) {
  const std::string a = add_running(site, ago(3600), ago(30));
  auto claim = orchestrator::begin_update_install(*state);
  ASSERT_TRUE(claim);
  ot::recover_after_wake(*state, clock->utc_now(), 600.0);
  ot::resume_after_failed_update(std::nullopt, *state);  // no claim, no change
  EXPECT_TRUE(state->install_gate().lock()->installing);
  ot::resume_after_failed_update(*claim, *state);
  EXPECT_FALSE(state->install_gate().lock()->installing);
  EXPECT_FALSE(state->install_gate().lock()->heartbeat_frozen);
  EXPECT_EQ(end_of(a), ago(600));
  EXPECT_EQ(prompt_entries(), std::vector<std::string>{a});
  EXPECT_EQ(alerts->recovery_asked, 1);
  auto again = orchestrator::begin_update_install(*state);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Finish timer recovery before installing the update.");
}

TEST_F(Recovery, TheInstallGate) {
  auto first = orchestrator::begin_update_install(*state);
  ASSERT_TRUE(first);
  auto second = orchestrator::begin_update_install(*state);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Tavo is installing an update. Try again after it restarts.");
  ot::resume_after_failed_update(*first, *state);
  state->lock_prompts()->idle_recovery = state::PendingIdleRecovery{"p", {}, clock->utc_now()};
  auto refused = orchestrator::begin_update_install(*state);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(state->install_gate().lock()->installing);
}

TEST_F(Recovery, AReloadAfterRestoreClearsThePromptsAndRegistersTheRestoredOrphans) {
  state->lock_prompts()->recovery = state::PendingRecovery{"old", {}};
  state->lock_prompts()->nudge = state::OfferedNudge{"n", "forgotToStart"};
  state->lock_prompts()->untracked_since = ago(60);
  state->update_runtime([&](state::PersistedRuntime& r) { r.deferred_idle_recovery = state::DeferredIdleRecovery{ago(60), {"x"}}; });
  const std::string a = add_running(site, ago(600));
  auto scan = store().running_entries_by_heartbeat(clock->utc_now());
  ASSERT_TRUE(scan);
  ot::reload_after_restore(*state, *scan);
  EXPECT_EQ(prompt_entries(), std::vector<std::string>{a});
  EXPECT_FALSE(state->lock_prompts()->nudge);
  EXPECT_FALSE(state->lock_prompts()->untracked_since);
  EXPECT_FALSE(state->runtime().deferred_idle_recovery);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client WHERE id = 'TAVO-INTERNAL'"), 1);
}

}  // namespace
}  // namespace tavo_app::testing
