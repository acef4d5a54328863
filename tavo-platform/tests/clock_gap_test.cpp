#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "platform_support.hpp"
#include "tavo_platform/power/clock_gap.hpp"
#include "tavo_platform/power/power_monitor.hpp"

namespace tavo_platform::power {
namespace {

using testing::at;
using testing::FakeWallClock;

ClockDuration secs(double s) { return ClockDuration::from_nanos(static_cast<std::uint64_t>(std::llround(s * 1e9))); }

ClockSample sample(double awake, std::optional<double> asleep, tavo_core::Instant wall) {
  return {secs(awake), asleep ? std::optional(secs(*asleep)) : std::nullopt, wall};
}

tavo_core::Instant plus(tavo_core::Instant t, double seconds) {
  return t.plus_nanos(std::llround(seconds * 1e9)).value();
}

// The three clocks of a machine that tests put to sleep and whose wall clock they set.
class FakeUptime final : public UptimeClocks {
 public:
  explicit FakeUptime(bool asleep_clock) : asleep_clock_(asleep_clock) {}
  UptimeReading read() const override {
    std::lock_guard lock(mutex_);
    return {secs(awake_), asleep_clock_ ? std::optional(secs(asleep_)) : std::nullopt};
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
  mutable std::mutex mutex_;
  bool asleep_clock_;
  double awake_ = 1000.0;
  double asleep_ = 0.0;
};

struct Machine {
  explicit Machine(bool asleep_clock) : uptime(std::make_shared<FakeUptime>(asleep_clock)) {}
  std::shared_ptr<FakeWallClock> wall = std::make_shared<FakeWallClock>(at(9));
  std::shared_ptr<FakeUptime> uptime;
  std::mutex mutex;
  std::vector<PowerEvent> events;

  PowerMonitor start() {
    PowerMonitor::Options options;
    options.wall = wall;
    options.clocks = uptime;
    options.interval = std::chrono::hours(1);  // the test makes every check itself
    options.listen_to_logind = false;
    return PowerMonitor::start(
        [this](const PowerEvent& e) {
          std::lock_guard lock(mutex);
          events.push_back(e);
        },
        options);
  }
  // Time passes awake.
  void run(double seconds) {
    uptime->run(seconds);
    wall->advance_millis(std::llround(seconds * 1000));
  }
  // The machine sleeps.
  void sleep(double seconds) {
    uptime->sleep(seconds);
    wall->advance_millis(std::llround(seconds * 1000));
  }
  std::vector<PowerEvent> take() {
    std::lock_guard lock(mutex);
    return std::exchange(events, {});
  }
};

TEST(DetectGap, TheFirstSampleAndClocksMovingTogetherFindNothing) {
  std::optional<ClockSample> slot;
  EXPECT_FALSE(detect_gap(slot, sample(10, 0, at(9))));
  ASSERT_TRUE(slot);
  EXPECT_FALSE(detect_gap(slot, sample(15, 0, at(9, 0, 5))));
  EXPECT_EQ(slot->wall, at(9, 0, 5));  // the slot always holds the newest sample
}

TEST(DetectGap, FindingsAtTheBoundsOfTheRules) {
  struct Case {
    const char* name;
    std::optional<double> asleep_before;
    std::optional<double> asleep_after;
    double awake_delta;
    double wall_delta;
    enum { None, Wake, Change } kind;
    double amount;
  };
  const std::vector<Case> cases = {
      {"drift 4.999 s is not reported", 0.0, 0.0, 5.0, 9.999, Case::None, 0},
      {"drift of exactly 5 s forward", 0.0, 0.0, 5.0, 10.0, Case::Change, 5.0},
      {"drift of exactly 5 s back", 0.0, 0.0, 5.0, 0.0, Case::Change, -5.0},
      {"a 4 s sleep is neither a wake nor a change", 0.0, 4.0, 5.0, 9.0, Case::None, 0},
      {"a 5 s sleep is a wake", 0.0, 5.0, 5.0, 10.0, Case::Wake, 5.0},
      {"without asleep clock 120 s forward is a wake", std::nullopt, std::nullopt, 5.0, 125.0, Case::Wake, 120.0},
      {"without asleep clock 30 s forward is a change", std::nullopt, std::nullopt, 5.0, 35.0, Case::Change, 30.0},
      {"without asleep clock 30 s back is a change", std::nullopt, std::nullopt, 5.0, -25.0, Case::Change, -30.0},
      {"with asleep clock 120 s forward is a change", 0.0, 0.0, 5.0, 125.0, Case::Change, 120.0},
      {"one sample without asleep clock uses the 60 s rule", 0.0, std::nullopt, 5.0, 50.0, Case::Change, 45.0},
  };
  for (const auto& c : cases) {
    std::optional<ClockSample> slot = sample(100, c.asleep_before, at(9));
    const auto found = detect_gap(slot, sample(100 + c.awake_delta, c.asleep_after, plus(at(9), c.wall_delta)));
    if (c.kind == Case::None) {
      EXPECT_FALSE(found) << c.name;
      continue;
    }
    ASSERT_TRUE(found) << c.name;
    if (c.kind == Case::Wake) {
      const auto* wake = std::get_if<WakeFinding>(&*found);
      ASSERT_NE(wake, nullptr) << c.name;
      EXPECT_NEAR(wake->slept_seconds, c.amount, 1e-6) << c.name;
      EXPECT_EQ(wake->to, plus(at(9), c.wall_delta)) << c.name;
      EXPECT_EQ(wake->from, plus(wake->to, -c.amount)) << c.name;
    } else {
      const auto* change = std::get_if<ClockChangeFinding>(&*found);
      ASSERT_NE(change, nullptr) << c.name;
      EXPECT_NEAR(change->delta_seconds, c.amount, 1e-6) << c.name;
    }
  }
}

TEST(DetectGap, AWallClockSetCenturiesBackIsOneClockChange) {
  const auto long_ago = *tavo_core::Instant::from_civil(1900, 1, 1, 0, 0, 0);
  std::optional<ClockSample> slot = sample(100, 0, at(9));
  const auto found = detect_gap(slot, sample(105, 0, long_ago));
  ASSERT_TRUE(found);
  const auto* change = std::get_if<ClockChangeFinding>(&*found);
  ASSERT_NE(change, nullptr);
  EXPECT_NEAR(change->delta_seconds, static_cast<double>(long_ago.unix_seconds() - at(9).unix_seconds()) - 5.0, 1e-3);
}

TEST(PowerMonitorClocks, StartReportsNothingAndClocksThatMoveTogetherNeither) {
  Machine machine(true);
  auto monitor = machine.start();
  EXPECT_TRUE(monitor.capability().suspend_clock);
  EXPECT_TRUE(monitor.capability().gap_detection);
  EXPECT_FALSE(monitor.capability().signal_source);
  for (int i = 0; i < 3; ++i) {
    machine.run(5);
    monitor.check_clock();
  }
  EXPECT_TRUE(machine.take().empty());
}

TEST(PowerMonitorClocks, ATwoHourSleepAWallClockSetBackAndAJumpForward) {
  Machine machine(true);
  auto monitor = machine.start();

  machine.run(3);
  machine.sleep(7200);
  machine.run(2);
  monitor.check_clock();
  auto events = machine.take();
  ASSERT_EQ(events.size(), 1u);
  const auto* woke = std::get_if<DidWake>(&events[0]);
  ASSERT_NE(woke, nullptr) << debug_text(events[0]);
  EXPECT_NEAR(woke->slept_seconds, 7200.0, 1e-6);
  EXPECT_EQ(woke->source, PowerSignalSource::ClockGap);
  EXPECT_EQ(woke->at, machine.wall->now());

  machine.run(5);
  machine.wall->advance_millis(-3'600'000);  // the user set the clock back one hour
  monitor.check_clock();
  events = machine.take();
  ASSERT_EQ(events.size(), 1u);
  const auto* back = std::get_if<ClockChanged>(&events[0]);
  ASSERT_NE(back, nullptr) << debug_text(events[0]);
  EXPECT_NEAR(back->delta_seconds, -3600.0, 1e-6);

  machine.run(5);
  machine.wall->advance_millis(1'800'000);  // and jumps half an hour forward
  monitor.check_clock();
  events = machine.take();
  ASSERT_EQ(events.size(), 1u);
  const auto* forward = std::get_if<ClockChanged>(&events[0]);
  ASSERT_NE(forward, nullptr) << debug_text(events[0]);
  EXPECT_NEAR(forward->delta_seconds, 1800.0, 1e-6);
}

TEST(PowerMonitorClocks, WithoutAnAsleepClockALongJumpForwardIsAWake) {
  Machine machine(false);
  auto monitor = machine.start();
  EXPECT_FALSE(monitor.capability().suspend_clock);
  machine.sleep(7200);
  monitor.check_clock();
  const auto events = machine.take();
  ASSERT_EQ(events.size(), 1u);
  const auto* woke = std::get_if<DidWake>(&events[0]);
  ASSERT_NE(woke, nullptr);
  EXPECT_NEAR(woke->slept_seconds, 7200.0, 1e-6);
}

TEST(PowerMonitorClocks, AnAnnouncedSleepIsReportedOnceByNoticeAndDetector) {
  Machine machine(true);
  auto monitor = machine.start();
  machine.run(2);
  monitor.will_sleep(PowerSignalSource::Logind);
  machine.sleep(600);
  monitor.did_wake(PowerSignalSource::Logind);
  monitor.did_wake(PowerSignalSource::Logind);  // the second notice of the same resume
  machine.run(3);
  monitor.check_clock();  // finds the same sleep within the margins
  const auto events = machine.take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], PowerEvent(WillSleep{at(9, 0, 2), PowerSignalSource::Logind}));
  const auto* woke = std::get_if<DidWake>(&events[1]);
  ASSERT_NE(woke, nullptr);
  EXPECT_NEAR(woke->slept_seconds, 600.0, 1e-6);
  EXPECT_EQ(woke->source, PowerSignalSource::Logind);
}

TEST(PowerMonitorClocks, NoticesWithoutTheirPartnerAndRepeatedAnnouncements) {
  Machine machine(true);
  auto monitor = machine.start();
  monitor.did_wake(PowerSignalSource::Logind);  // no suspend announced: nothing
  EXPECT_TRUE(machine.take().empty());

  monitor.will_sleep(PowerSignalSource::Logind);
  machine.run(10);
  monitor.will_sleep(PowerSignalSource::Logind);  // 10 s later: a repeat
  EXPECT_EQ(machine.take().size(), 1u);
}

TEST(PowerMonitorClocks, ALateSuspendNoticeAfterAFoundWakeNeedsFiveSecondsOfSleep) {
  Machine machine(true);
  auto monitor = machine.start();
  machine.sleep(300);
  monitor.check_clock();
  ASSERT_EQ(machine.take().size(), 1u);  // the detector's DidWake
  machine.run(4);
  monitor.will_sleep(PowerSignalSource::Logind);  // within 12 s of that wake: suppressed
  machine.run(1);
  monitor.did_wake(PowerSignalSource::Logind);  // 1 s later: too short to count
  EXPECT_TRUE(machine.take().empty());

  Machine second(true);
  auto other = second.start();
  second.sleep(300);
  other.check_clock();
  second.take();
  second.run(4);
  other.will_sleep(PowerSignalSource::Logind);
  second.sleep(30);
  other.did_wake(PowerSignalSource::Logind);
  const auto events = second.take();
  ASSERT_EQ(events.size(), 1u);
  const auto* woke = std::get_if<DidWake>(&events[0]);
  ASSERT_NE(woke, nullptr);
  EXPECT_NEAR(woke->slept_seconds, 30.0, 1e-6);
}

TEST(PowerMonitorClocks, AStoppedMonitorReportsNothingAndStopsTwice) {
  Machine machine(true);
  auto monitor = machine.start();
  monitor.stop();
  machine.sleep(7200);
  monitor.check_clock();
  monitor.will_sleep(PowerSignalSource::Manual);
  monitor.did_wake(PowerSignalSource::Manual);
  monitor.stop();
  EXPECT_TRUE(machine.take().empty());
}

TEST(PowerMonitorClocks, TheClockGapThreadChecksOnItsOwn) {
  Machine machine(true);
  PowerMonitor::Options options;
  options.wall = machine.wall;
  options.clocks = machine.uptime;
  options.interval = std::chrono::milliseconds(20);
  options.listen_to_logind = false;
  auto monitor = PowerMonitor::start(
      [&](const PowerEvent& e) {
        std::lock_guard lock(machine.mutex);
        machine.events.push_back(e);
      },
      options);
  machine.sleep(7200);
  EXPECT_TRUE(tavo_testing::wait_until([&] {
    std::lock_guard lock(machine.mutex);
    return !machine.events.empty();
  }));
  monitor.stop();
}

TEST(PowerMonitorClocks, TheSystemClocksHaveAnAsleepClock) {
  const UptimeReading reading = system_uptime_clocks()->read();
  EXPECT_TRUE(reading.asleep.has_value());
}

}  // namespace
}  // namespace tavo_platform::power
