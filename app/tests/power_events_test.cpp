// The sleep/wake monitor's events as the application handles them, with the platform monitor
// driven by injected clocks and the running timer's outcome read back from the real store.

#include <gtest/gtest.h>

#include <cmath>

#include "state_fixture.hpp"
#include "tavo_app/orchestrator/power.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_platform/power/power_monitor.hpp"
#include "tavo_testing/wait_until.hpp"

namespace tavo_app::testing {
namespace {

using namespace std::chrono_literals;
namespace power = tavo_platform::power;

// The platform reads the same wall clock as the state.
class StateWall final : public tavo_platform::WallClock {
 public:
  explicit StateWall(std::shared_ptr<FakeClock> clock) : clock_(std::move(clock)) {}
  Instant now() const override { return clock_->utc_now(); }

 private:
  std::shared_ptr<FakeClock> clock_;
};

// The awake clock, and the time asleep since boot.
class FakeUptime final : public power::UptimeClocks {
 public:
  power::UptimeReading read() const override {
    std::lock_guard lock(mutex_);
    return {nanos(awake_), nanos(asleep_)};
  }
  void run(double seconds) {
    std::lock_guard lock(mutex_);
    awake_ += seconds;
  }
  void sleep(double seconds) {
    std::lock_guard lock(mutex_);
    asleep_ += seconds;
  }

 private:
  static power::ClockDuration nanos(double s) {
    return power::ClockDuration::from_nanos(static_cast<std::uint64_t>(std::llround(s * 1e9)));
  }
  mutable std::mutex mutex_;
  double awake_ = 1000.0;
  double asleep_ = 0.0;
};

class PowerEvents : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    t0 = clock->utc_now();
    entry = add_running(add_project("Site"), plus_s(t0, -600), t0);
    power::PowerMonitor::Options options;
    options.wall = std::make_shared<StateWall>(clock);
    options.clocks = uptime;
    options.interval = std::chrono::hours(1);  // the test checks the clocks itself
    options.listen_to_logind = false;
    monitor.emplace(power::PowerMonitor::start(orchestrator::power_event_handler(state), std::move(options)));
  }
  void TearDown() override { monitor.reset(); }

  // Both clocks move on by the seconds awake.
  void run(double seconds) {
    uptime->run(seconds);
    clock->advance(std::chrono::milliseconds(std::llround(seconds * 1000)));
  }
  void sleep(double seconds) {
    uptime->sleep(seconds);
    clock->set(*clock->utc_now().plus_nanos(std::llround(seconds * 1e9)));
  }
  // The recovery stops the timer and then offers the prompt: both are waited for.
  bool wait_until_stopped() {
    return tavo_testing::wait_until([&] { return running_count() == 0 && state->lock_prompts()->recovery; });
  }

  Instant t0;
  std::string entry;
  std::shared_ptr<FakeUptime> uptime = std::make_shared<FakeUptime>();
  std::optional<power::PowerMonitor> monitor;
};

TEST_F(PowerEvents, ATwoHourSleepEndsTheTimerAtTheSuspendNoticeAndAsksOnce) {
  run(60);
  monitor->will_sleep(power::PowerSignalSource::Logind);
  // The heartbeat is written before the notice's handler returns.
  EXPECT_EQ(heartbeat_of(entry), plus_s(t0, 60));
  sleep(7200);
  monitor->did_wake(power::PowerSignalSource::Logind);
  ASSERT_TRUE(wait_until_stopped());
  // The two hours asleep are not counted: the entry ends where the suspend began.
  EXPECT_EQ(end_of(entry), plus_s(t0, 60));
  EXPECT_EQ(query_int("SELECT duration FROM time_entry WHERE id = '" + entry + "'"), 11);
  std::string prompt;
  {
    auto inner = state->lock_prompts();
    ASSERT_TRUE(inner->recovery);
    ASSERT_EQ(inner->recovery->orphans.size(), 1u);
    prompt = inner->recovery->id;
  }
  // The clock comparison after the notices sees the same sleep and reports nothing more.
  run(5);
  monitor->check_clock();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(state->lock_prompts()->recovery->id, prompt);
}

TEST_F(PowerEvents, ASleepOnlyTheClockComparisonSawEndsTheTimerAtItsLastHeartbeat) {
  sleep(7200);
  run(5);
  monitor->check_clock();
  ASSERT_TRUE(wait_until_stopped());
  EXPECT_EQ(end_of(entry), t0);
  EXPECT_TRUE(state->lock_prompts()->recovery);
}

TEST_F(PowerEvents, AWallClockSetBackAnHourNeverMovesTheHeartbeatBeforeTheStart) {
  state::AppState::start_publisher(state);
  const auto emitted = app->emitted().size();
  run(5);
  clock->set(plus_s(clock->utc_now(), -3600));
  monitor->check_clock();
  // The windows are asked to show the times by the new clock; nothing is recovered.
  EXPECT_GT(app->wait_for(emitted + 1).size(), emitted);
  EXPECT_EQ(running_count(), 1);
  EXPECT_FALSE(state->lock_prompts()->recovery);
  // The heartbeat keeps its last checkpoint instead of landing before the start.
  orchestrator::timers::heartbeat_tick(*state);
  EXPECT_EQ(heartbeat_of(entry), t0);
  // A sleep that by the new clock began before the timer's start ends the timer at its start,
  // never before it.
  sleep(7200);
  run(5);
  monitor->check_clock();
  ASSERT_TRUE(wait_until_stopped());
  EXPECT_EQ(end_of(entry), plus_s(t0, -600));
  EXPECT_EQ(query_int("SELECT duration FROM time_entry WHERE id = '" + entry + "'"), 0);
}

TEST_F(PowerEvents, AWallClockJumpForwardOnlyRefreshesTheWindows) {
  state::AppState::start_publisher(state);
  const auto emitted = app->emitted().size();
  run(5);
  clock->set(plus_s(clock->utc_now(), 1800));
  monitor->check_clock();
  EXPECT_GT(app->wait_for(emitted + 1).size(), emitted);
  EXPECT_EQ(running_count(), 1);
  EXPECT_FALSE(state->lock_prompts()->recovery);
  orchestrator::timers::heartbeat_tick(*state);
  EXPECT_EQ(heartbeat_of(entry), clock->utc_now());
}

TEST_F(PowerEvents, AfterStopAndWithoutTheStateNoEventIsHandled) {
  monitor->stop();
  sleep(7200);
  run(5);
  monitor->check_clock();
  monitor->did_wake(power::PowerSignalSource::Logind);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(running_count(), 1);

  // A handler whose state is gone does nothing.
  std::weak_ptr<state::AppState> gone;
  tavo_core::NamedThread follow_up;
  orchestrator::on_power_event(gone, power::DidWake{clock->utc_now(), 7200, power::PowerSignalSource::Manual}, {},
                               follow_up);
  EXPECT_FALSE(follow_up.joinable()) << "no follow-up without a state";
  EXPECT_EQ(running_count(), 1);
}

}  // namespace
}  // namespace tavo_app::testing
