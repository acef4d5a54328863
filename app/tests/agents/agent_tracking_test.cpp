// Agent tracking as the program runs it, on a real store and application state: event files
// in a temporary container drained by the runner's thread, the timer links carried out on the
// link thread, and the shutdown step waiting for the runner.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "agents/agent_state_fixture.hpp"
#include "tavo_app/agents/agent_tracking.hpp"
#include "tavo_app/agents/app_agent_host.hpp"
#include "tavo_app/orchestrator/shutdown.hpp"
#include "tavo_app/orchestrator/start.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"
#include "tavo_testing/wait_until.hpp"

namespace tavo_app::testing {
namespace {

using agents::AgentTracking;
using tavo_core::log::Level;

// Agent tracking's time is the state's test clock.
class AgentStateClock final : public tavo_agents::Clock {
 public:
  explicit AgentStateClock(std::shared_ptr<FakeClock> clock) : clock_(std::move(clock)) {}
  Instant now() const override { return clock_->utc_now(); }

 private:
  std::shared_ptr<FakeClock> clock_;
};

class AgentTrackingTest : public AgentStateFixture {
 protected:
  void SetUp() override {
    AgentStateFixture::SetUp();
    events = dir.path() / "container" / "ai-sessions";
  }
  void drop_holders() override { tracking.reset(); }
  std::shared_ptr<AgentTracking> start(std::chrono::milliseconds period = std::chrono::milliseconds(20)) {
    agents::TrackingSetup setup;
    setup.host = std::make_shared<services::agents::AppAgentHost>(std::weak_ptr<const state::AppState>(state));
    setup.events_dir = events;
    setup.restore_dir = paths.data_dir / "agent-sessions";
    setup.timing.period = period;
    setup.clock = std::make_shared<AgentStateClock>(clock);
    auto started = AgentTracking::start(setup);
    EXPECT_TRUE(started) << (started ? "" : started.error());
    return started ? *started : nullptr;
  }
  void append(const std::string& session, const std::string& kind, Instant at, const std::string& project = "Web") {
    std::filesystem::create_directories(events);
    std::ofstream out(events / ("claude-" + session + ".jsonl"), std::ios::app);
    out << R"({"tool": "claude", "sessionId": ")" << session << R"(", "cwd": "/home/u/my-repo", "project": ")"
        << project << R"(", "kind": ")" << kind << R"(", "timestamp": ")" << tavo_core::format_rfc3339_utc(at)
        << "\"}\n";
  }
  std::int64_t entries() { return query_int("SELECT COUNT(*) FROM time_entry"); }

  std::filesystem::path events;
  std::shared_ptr<AgentTracking> tracking;
};

TEST_F(AgentTrackingTest, SessionsOfAProjectShareOneEntryThatStopsWhenTheLastEnds) {
  const std::string project = add_project("Web");
  tracking = start();
  ASSERT_TRUE(tracking);
  append("s1", "start", utc(2026, 3, 5, 10, 0));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return running_count() == 1; }));
  const std::string entry = query_text("SELECT id FROM time_entry WHERE is_running = 1");
  EXPECT_EQ(query_text("SELECT entry_description FROM time_entry"), "my-repo");
  EXPECT_TRUE(tavo_testing::wait_until([&] { return tracking->live_entry_ids() == std::set<std::string>{entry}; }));
  EXPECT_TRUE(tavo_testing::wait_until([&] { return std::filesystem::exists(events / "_live" / "s1.json"); }));

  clock->advance(std::chrono::minutes(5));
  append("s2", "start", utc(2026, 3, 5, 10, 5));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return std::filesystem::exists(events / "_live" / "s2.json"); }));
  EXPECT_EQ(running_count(), 1);

  clock->advance(std::chrono::minutes(10));  // within the idle limit of both sessions
  append("s1", "end", utc(2026, 3, 5, 10, 12));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return !std::filesystem::exists(events / "_live" / "s1.json"); }));
  EXPECT_EQ(running_count(), 1);
  append("s2", "end", utc(2026, 3, 5, 10, 14));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return running_count() == 0; }));
  EXPECT_EQ(end_of(entry), utc(2026, 3, 5, 10, 14));
  EXPECT_EQ(entries(), 1);
  EXPECT_TRUE(tracking->live_entry_ids().empty());
  ASSERT_TRUE(tavo_testing::wait_until([&] { return state->lock_prompts()->nudge.has_value(); }));
  auto inner = state->lock_prompts();
  ASSERT_TRUE(inner->nudge->ai_session);
  EXPECT_EQ(inner->nudge->ai_session->entry_id, entry);
  EXPECT_EQ(inner->nudge->ai_session->project_id, project);
}

TEST_F(AgentTrackingTest, TimerLinksStartAndStopOnTheLinkThread) {
  add_project("Web");
  tracking = start();
  ASSERT_TRUE(tracking);
  std::shared_ptr<orchestrator::deeplink::AgentLinks> links = tracking;
  links->start_session_timer("link-1", "Web", std::string("Fix login"));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return running_count() == 1; }));
  EXPECT_EQ(query_text("SELECT entry_description FROM time_entry"), "Fix login");

  clock->advance(std::chrono::minutes(10));
  links->stop_session("link-1");
  ASSERT_TRUE(tavo_testing::wait_until([&] { return running_count() == 0; }));
  EXPECT_EQ(end_of(query_text("SELECT id FROM time_entry")), utc(2026, 3, 5, 10, 10));

  tavo_core::log::Capture capture;
  links->start_session_timer("link-2", "Nothing like it", std::nullopt);
  ASSERT_TRUE(tavo_testing::wait_until([&] {
    return capture.contains(Level::error, "tavo_agents::coordinator", "tavo://timer/start: project not resolved \u2014 no tracking.");
  }));
  EXPECT_EQ(entries(), 1);
}

TEST_F(AgentTrackingTest, AnIdleSessionEndsAtItsLastActivityPlusTheLimit) {
  add_project("Web");
  set_settings([](settings::AppSettings& s) { s.agents.idle_minutes.claude = 10; });
  tracking = start();
  ASSERT_TRUE(tracking);
  append("s1", "start", utc(2026, 3, 5, 10, 0));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return running_count() == 1; }));
  clock->advance(std::chrono::minutes(2));
  append("s1", "activity", utc(2026, 3, 5, 10, 2));
  // The activity is read before the clock passes the limit.
  ASSERT_TRUE(tavo_testing::wait_until([&] {
    std::ifstream in(events / "_live" / "s1.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("T10:02:00") != std::string::npos;
  }));
  clock->advance(std::chrono::minutes(30));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return running_count() == 0; }));
  EXPECT_EQ(end_of(query_text("SELECT id FROM time_entry")), utc(2026, 3, 5, 10, 12));
}

TEST_F(AgentTrackingTest, ARestartMidSessionRestoresItAndItsEndStopsTheEntry) {
  add_project("Web");
  tracking = start();
  ASSERT_TRUE(tracking);
  append("s1", "start", utc(2026, 3, 5, 10, 0));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return running_count() == 1; }));
  tracking.reset();  // the program ends with the session still running

  clock->advance(std::chrono::minutes(7));
  tracking = start();
  ASSERT_TRUE(tracking);
  ASSERT_TRUE(tavo_testing::wait_until([&] { return tracking->live_entry_ids().size() == 1; }));
  append("s1", "end", utc(2026, 3, 5, 10, 6));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return running_count() == 0; }));
  EXPECT_EQ(end_of(query_text("SELECT id FROM time_entry")), utc(2026, 3, 5, 10, 6));
  EXPECT_EQ(entries(), 1);
}

TEST_F(AgentTrackingTest, TheServiceStartFillsTheSlotOnceAndTheShutdownStopsTheRunner) {
  ScopedEnv container{"ZARVO_CONTAINER_DIR", (dir.path() / "zarvo").string()};
  tavo_core::log::Capture capture;
  orchestrator::start_services(state, false, agents::start_agent_tracking);
  const std::string started = "agent tracking started (" + (dir.path() / "zarvo" / "ai-sessions").string() + ")";
  EXPECT_TRUE(capture.contains(Level::info, "tavo_app::orchestrator", started));
  const auto* slot = state->services().agents->get();
  ASSERT_TRUE(slot && *slot);
  EXPECT_TRUE(std::dynamic_pointer_cast<orchestrator::deeplink::AgentLinks>(*slot)) << "links reach the same handle";
  agents::start_agent_tracking(state);  // a second handle is dropped
  EXPECT_EQ(state->services().agents->get(), slot);
  const auto records = capture.records();
  EXPECT_EQ(std::count_if(records.begin(), records.end(), [&](const auto& r) { return r.message == started; }), 1);

  orchestrator::shutdown(*state);
  EXPECT_TRUE(capture.contains(Level::debug, "tavo_agents::runner", "agent tracking: stopped (0 summaries flushed or aborted)"));
  EXPECT_FALSE(capture.contains(Level::warn, "tavo_app::orchestrator", "agent tracking did not stop within 6s"));
  EXPECT_FALSE((*slot)->take_runner()) << "the wait was taken by the shutdown";
}

TEST_F(AgentTrackingTest, TheShutdownStepWaitsForTheRunnerOnce) {
  tracking = start(std::chrono::hours(1));
  ASSERT_TRUE(tracking);
  tavo_core::log::Capture capture;
  orchestrator::stop_agent_tracking(*tracking);
  EXPECT_FALSE(capture.contains(Level::warn, "tavo_app::orchestrator", "agent tracking did not stop within 6s"));
  EXPECT_FALSE(tracking->take_runner());
  orchestrator::stop_agent_tracking(*tracking);  // only the stop again
}

TEST_F(AgentTrackingTest, ARunnerThatDoesNotEndIsReportedWithTheLimit) {
  FakeAgents agents;
  std::promise<void> never;
  agents.runner = teardown::AgentTrackingWait{[] {}, never.get_future().share(), std::chrono::milliseconds(50)};
  tavo_core::log::Capture capture;
  orchestrator::stop_agent_tracking(agents);
  EXPECT_TRUE(capture.contains(Level::warn, "tavo_app::orchestrator", "agent tracking did not stop within 50ms"));
  orchestrator::stop_agent_tracking(agents);
  EXPECT_EQ(agents.stops, 1);
}

}  // namespace
}  // namespace tavo_app::testing
