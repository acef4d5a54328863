#include "tavo_app/updater/check_loop.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace tavo_app::services::updater::in_app {
namespace {

using tavo_core::Instant;

class FakeHost : public CheckLoopHost {
 public:
  Instant clock = *Instant::from_unix(1'765'000'000);
  std::optional<Inputs> state = Inputs{true, std::nullopt, UpdateChannel::in_app};
  std::deque<CheckOutcome> outcomes;
  std::optional<std::string> slot;
  int checks = 0;
  int snapshots = 0;

  Instant now() const override { return clock; }
  std::optional<Inputs> inputs() override { return state; }
  CheckOutcome check() override {
    ++checks;
    auto next = outcomes.front();
    outcomes.pop_front();
    return next;
  }
  bool set_available(std::optional<std::string> version) override {
    const bool changed = slot != version;
    slot = std::move(version);
    return changed;
  }
  void request_snapshot() override { ++snapshots; }
  void store_last_check(Instant at) override { state->last_update_check_at = at; }

  void sleep_minute() { clock = *clock.plus_seconds(60); }
};

CheckOutcome update(const char* version) { return {CheckOutcome::Kind::update, version, "0.19.2", ""}; }
const CheckOutcome kUpToDate{CheckOutcome::Kind::up_to_date, "", "", ""};
const CheckOutcome kFailed{CheckOutcome::Kind::failed, "", "", "Could not fetch a valid release JSON from the remote"};

// Wakes every minute for the given span; the number of checks made.
int run_for(FakeHost& host, LoopSchedule& schedule, std::int64_t seconds) {
  const int before = host.checks;
  for (std::int64_t t = 0; t < seconds; t += 60) {
    host.sleep_minute();
    EXPECT_TRUE(wake(host, schedule));
  }
  return host.checks - before;
}

TEST(UpdateCheckLoop, ChecksAtTheFirstWakeUpThenDaily) {
  FakeHost host;
  LoopSchedule schedule{host.clock, std::nullopt};
  host.outcomes = {update("0.20.0"), update("0.20.0"), kUpToDate};
  EXPECT_EQ(run_for(host, schedule, 60), 1);
  EXPECT_EQ(host.slot, "0.20.0");
  EXPECT_EQ(host.snapshots, 1);
  EXPECT_EQ(host.state->last_update_check_at, host.clock);
  EXPECT_EQ(run_for(host, schedule, 86'400 - 60), 0);
  EXPECT_EQ(run_for(host, schedule, 60), 1);
  EXPECT_EQ(host.snapshots, 1) << "the same version twice asks for no second snapshot";
  EXPECT_EQ(run_for(host, schedule, 86'400), 1);
  EXPECT_EQ(host.slot, std::nullopt);
  EXPECT_EQ(host.snapshots, 2) << "nothing newer clears what was shown";
}

TEST(UpdateCheckLoop, AFailureRetriesHourlyAndKeepsTheLastSuccess) {
  FakeHost host;
  LoopSchedule schedule{host.clock, std::nullopt};
  const auto earlier = *host.clock.plus_seconds(-100'000);
  host.state->last_update_check_at = earlier;
  host.outcomes = {kFailed, kUpToDate};
  EXPECT_EQ(run_for(host, schedule, 60), 1);
  EXPECT_EQ(host.state->last_update_check_at, earlier);
  EXPECT_EQ(run_for(host, schedule, 3'540), 0);
  EXPECT_EQ(run_for(host, schedule, 60), 1);
  EXPECT_NE(host.state->last_update_check_at, earlier);
}

TEST(UpdateCheckLoop, ARecentSuccessDefersTheFirstCheck) {
  FakeHost host;
  LoopSchedule schedule{host.clock, std::nullopt};
  host.state->last_update_check_at = *host.clock.plus_seconds(-7'200);
  host.outcomes = {kUpToDate};
  EXPECT_EQ(run_for(host, schedule, 79'140), 0);
  EXPECT_EQ(run_for(host, schedule, 60), 1);
}

TEST(UpdateCheckLoop, OffOrUnavailableAsksNoEndpoint) {
  FakeHost off;
  off.state->automatic_check = false;
  LoopSchedule schedule{off.clock, std::nullopt};
  EXPECT_EQ(run_for(off, schedule, 3 * 86'400), 0);

  FakeHost unavailable;
  unavailable.state->channel = UpdateChannel::none;
  LoopSchedule later{unavailable.clock, std::nullopt};
  EXPECT_EQ(run_for(unavailable, later, 86'400), 0);
  ASSERT_TRUE(later.next_check);
  unavailable.state->channel = UpdateChannel::in_app;
  unavailable.outcomes = {kUpToDate};
  EXPECT_EQ(run_for(unavailable, later, 86'400), 1) << "looked at again a day later";
}

TEST(UpdateCheckLoop, EndsWhenTheStateIsGone) {
  FakeHost host;
  LoopSchedule schedule{host.clock, std::nullopt};
  host.state.reset();
  host.sleep_minute();
  EXPECT_FALSE(wake(host, schedule));
  EXPECT_EQ(host.checks, 0);
}

}  // namespace
}  // namespace tavo_app::services::updater::in_app
