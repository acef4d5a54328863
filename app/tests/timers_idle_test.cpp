#include <gtest/gtest.h>

#include "state_fixture.hpp"
#include "tavo_app/snapshot/lists.hpp"
#include "tavo_app/orchestrator/timers.hpp"

namespace tavo_app::testing {
namespace {

namespace ot = orchestrator::timers;
using tavo_storage::IdleRecoveryChoice;

class Idle : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    site = add_project("Site");
    set_settings([](settings::AppSettings& s) {
      s.idle.detection_enabled = true;
      s.idle.timeout_minutes = 15;
    });
  }
  Instant ago(std::int64_t seconds) { return plus_s(clock->utc_now(), -seconds); }
  std::optional<state::PendingIdleRecovery> prompt() { return state->lock_prompts()->idle_recovery; }
  std::string site;
};

TEST_F(Idle, TwoTimersAreEndedWhenTheUserWentIdle) {
  const std::string a = add_running(site, ago(2400));
  const std::string b = add_running(site, ago(1800));
  idle->set(1200.0);
  ot::idle_tick(*state);
  EXPECT_EQ(end_of(a), ago(1200));
  EXPECT_EQ(end_of(b), ago(1200));
  ASSERT_TRUE(prompt());
  EXPECT_EQ(prompt()->idle_start, ago(1200));
  EXPECT_EQ(prompt()->items.size(), 2u);
  EXPECT_EQ(alerts->idle_asked, 1);

  // While the question is open, nothing more happens.
  const std::string c = add_running(site, ago(1700));
  ot::idle_tick(*state);
  EXPECT_TRUE(store().get_entry(c).value()->is_running);
}

TEST_F(Idle, AYoungerTimerIsEndedAtItsStart) {
  const std::string a = add_running(site, ago(300));
  idle->set(1200.0);
  ot::idle_tick(*state);
  EXPECT_EQ(end_of(a), ago(300));
}

TEST_F(Idle, TheLimitAndItsFloor) {
  struct Case {
    const char* name;
    std::int32_t timeout_minutes;
    double idle_seconds;
    bool capped;
  };
  const Case cases[] = {
      {"exactly the limit", 15, 900.0, true},
      {"below the limit", 15, 899.9, false},
      {"0 minutes reads as 1", 0, 60.0, true},
      {"1 minute", 1, 59.0, false},
  };
  for (const auto& c : cases) {
    const std::string id = add_running(site, ago(3600));
    set_settings([&](settings::AppSettings& s) { s.idle.timeout_minutes = c.timeout_minutes; });
    idle->set(c.idle_seconds);
    ot::idle_tick(*state);
    EXPECT_EQ(!store().get_entry(id).value()->is_running, c.capped) << c.name;
    state->lock_prompts()->idle_recovery.reset();
    exec("DELETE FROM time_entry");
  }
}

TEST_F(Idle, NothingHappensWithDetectionOffOrAnUnknownIdleTimeOrOnlyAgentTimers) {
  const std::string a = add_running(site, ago(3600));
  idle->set(std::nullopt);
  ot::idle_tick(*state);
  idle->set(7200.0);
  set_settings([](settings::AppSettings& s) { s.idle.detection_enabled = false; });
  ot::idle_tick(*state);
  set_settings([](settings::AppSettings& s) { s.idle.detection_enabled = true; });
  auto agents = std::make_shared<FakeAgents>();
  agents->ids = {a};
  state->services().agents->set(agents);
  ot::idle_tick(*state);
  EXPECT_TRUE(store().get_entry(a).value()->is_running);
  EXPECT_FALSE(prompt());
  EXPECT_EQ(alerts->idle_asked, 0);
}

TEST_F(Idle, DuringAnInstallTheCappingIsDeferredOnce) {
  const std::string a = add_running(site, ago(3600));
  state->install_gate().lock()->installing = true;
  idle->set(1200.0);
  ot::idle_tick(*state);
  EXPECT_TRUE(store().get_entry(a).value()->is_running);
  EXPECT_FALSE(prompt());
  auto deferred = state::PersistedRuntime::load(paths.state_file()).deferred_idle_recovery;
  ASSERT_TRUE(deferred);
  EXPECT_EQ(deferred->idle_start, ago(1200));
  EXPECT_EQ(deferred->entry_ids, std::vector<std::string>{a});

  clock->advance(std::chrono::milliseconds(600'000));
  idle->set(60.0 * 30);
  ot::idle_tick(*state);
  EXPECT_EQ(state->runtime().deferred_idle_recovery->idle_start, deferred->idle_start);

  // The instance after the update restart applies it at its start scan.
  state = load();
  ot::heartbeat_tick(*state);
  ot::scan_running_at_start(*state);
  EXPECT_EQ(end_of(a), deferred->idle_start);
  ASSERT_TRUE(prompt());
  EXPECT_FALSE(state->runtime().deferred_idle_recovery);
}

TEST_F(Idle, AFailedInstallAfterAnIdlePeriodCapsAndAsks) {
  const std::string a = add_running(site, ago(3600));
  auto claim = orchestrator::begin_update_install(*state);
  ASSERT_TRUE(claim);
  idle->set(1200.0);
  ot::idle_tick(*state);
  ot::heartbeat_tick(*state);
  ot::resume_after_failed_update(*claim, *state);
  EXPECT_EQ(end_of(a), ago(1200));
  ASSERT_TRUE(prompt());
  EXPECT_EQ(alerts->idle_asked, 1);
  EXPECT_FALSE(state->runtime().deferred_idle_recovery);
}

TEST_F(Idle, TheAnswers) {
  const std::string with_project = add_running(site, ago(3600));
  exec("INSERT INTO time_entry (id, entry_description, start_time, is_running) VALUES ('loose', 'x', '" +
       tavo_core::format_db_timestamp(ago(3000)) + "', 1)");
  idle->set(1200.0);
  ot::idle_tick(*state);
  ASSERT_TRUE(prompt());
  const std::string id = prompt()->id;

  state->install_gate().lock()->installing = true;
  auto refused = ot::apply_idle_recovery_choice(*state, id, IdleRecoveryChoice::asBreak);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(prompt());
  state->install_gate().lock()->installing = false;

  ASSERT_TRUE(ot::apply_idle_recovery_choice(*state, "other", IdleRecoveryChoice::asBreak));
  EXPECT_TRUE(prompt());
  ASSERT_TRUE(ot::apply_idle_recovery_choice(*state, id, IdleRecoveryChoice::asBreak));
  EXPECT_FALSE(prompt());
  // A new timer for the entry with a project; the loose entry stays stopped without a failure.
  EXPECT_EQ(running_count(), 1);
  EXPECT_EQ(query_text("SELECT project_id FROM time_entry WHERE is_running = 1"), site);
  EXPECT_FALSE(store().get_entry("loose").value()->is_running);
  EXPECT_TRUE(alerts->errors.empty());
}

TEST_F(Idle, KeepRunsTheTimersOnAndDiscardStopKeepsThem) {
  const std::string a = add_running(site, ago(3600));
  idle->set(1200.0);
  ot::idle_tick(*state);
  ASSERT_TRUE(ot::apply_idle_recovery_choice(*state, prompt()->id, IdleRecoveryChoice::keep));
  EXPECT_TRUE(store().get_entry(a).value()->is_running);

  ot::idle_tick(*state);
  ASSERT_TRUE(prompt());
  ASSERT_TRUE(ot::apply_idle_recovery_choice(*state, prompt()->id, IdleRecoveryChoice::discardStop));
  auto entry = store().get_entry(a).value();
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->is_running);
  EXPECT_EQ(entry->end_time, ago(1200));
}

TEST_F(Idle, ATimerChangedBetweenThePassesIsExempt) {
  std::vector<tavo_core::TimeEntry> running(2);
  running[0].id = "a";
  running[0].start_time = ago(100);
  running[1].id = "b";
  running[1].start_time = ago(100);
  running[1].updated_at = ago(5);
  std::map<std::string, orchestrator::lists::RememberedCandidate> remembered{{"a", {ago(100), std::nullopt}},
                                                                            {"b", {ago(100), ago(50)}}};
  std::set<std::string> exempt;
  orchestrator::lists::idle_exempt_ids(running, remembered, exempt);
  EXPECT_EQ(exempt, std::set<std::string>{"b"});
  exempt.clear();
  orchestrator::lists::idle_exempt_ids(running, {}, exempt);
  EXPECT_EQ(exempt, (std::set<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace tavo_app::testing
