#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform_support.hpp"
#include "tavo_core/log.hpp"
#include "tavo_platform/capture/activity_capture.hpp"

namespace tavo_platform::capture {
namespace {

using namespace std::chrono_literals;
using testing::at;

class FakeStore final : public ActivityStore {
 public:
  tavo_core::Result<void, std::string> insert(const ActivitySample& sample) override {
    std::lock_guard lock(mutex_);
    if (fail_) return tavo_core::err(std::string("disk full"));
    samples_.push_back(sample);
    return tavo_core::ok;
  }
  tavo_core::Result<void, std::string> prune(tavo_core::Instant cutoff) override {
    std::lock_guard lock(mutex_);
    if (fail_) return tavo_core::err(std::string("disk full"));
    cutoffs_.push_back(cutoff);
    std::erase_if(samples_, [&](const ActivitySample& s) { return s.timestamp < cutoff; });
    return tavo_core::ok;
  }
  std::vector<ActivitySample> samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
  }
  std::vector<tavo_core::Instant> cutoffs() const {
    std::lock_guard lock(mutex_);
    return cutoffs_;
  }
  void put(ActivitySample s) {
    std::lock_guard lock(mutex_);
    samples_.push_back(std::move(s));
  }
  void fail(bool on) {
    std::lock_guard lock(mutex_);
    fail_ = on;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ActivitySample> samples_;
  std::vector<tavo_core::Instant> cutoffs_;
  bool fail_ = false;
};

class FakeIdle final : public idle::IdleBackend {
 public:
  std::optional<double> idle_seconds() const override {
    std::lock_guard lock(mutex_);
    return seconds_;
  }
  idle::IdleCapability capability() const override { return {idle::IdleBackendKind::Fixed, true, std::nullopt}; }
  void set(std::optional<double> seconds) {
    std::lock_guard lock(mutex_);
    seconds_ = seconds;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<double> seconds_ = 1.0;
};

class FakeForeground final : public foreground::ForegroundSource {
 public:
  std::optional<foreground::ForegroundApp> current_app() const override { return current; }
  foreground::ForegroundAvailability availability() const override {
    return foreground::Active{foreground::ForegroundBackendKind::Manual};
  }
  bool no_app_in_front() const override { return no_app; }
  std::optional<std::string> cached_detail(const std::string&) const override { return std::nullopt; }
  foreground::DominantApp take_dominant() override {
    ++asked;
    return dominant;
  }
  std::optional<foreground::ForegroundApp> current;
  bool no_app = false;
  foreground::DominantApp dominant = foreground::App{"linux:code", "Code"};
  std::atomic<int> asked{0};
};

class FakePresence final : public presence::PresenceProbe {
 public:
  bool microphone_in_use() const override { return microphone; }
  std::optional<std::string> window_title(std::uint32_t own_pid) const override {
    asked_pid = own_pid;
    return title;
  }
  std::atomic<bool> microphone{false};
  std::optional<std::string> title = "notes.txt";
  mutable std::atomic<std::uint32_t> asked_pid{0};
};

class Capture : public ::testing::Test {
 protected:
  ActivityCapture make(std::chrono::nanoseconds interval = 60s) {
    return ActivityCapture(store_, idle_, foreground_, clock_, interval);
  }
  std::shared_ptr<FakeStore> store_ = std::make_shared<FakeStore>();
  std::shared_ptr<FakeIdle> idle_ = std::make_shared<FakeIdle>();
  std::shared_ptr<FakeForeground> foreground_ = std::make_shared<FakeForeground>();
  std::shared_ptr<FakePresence> presence_ = std::make_shared<FakePresence>();
  std::shared_ptr<testing::FakeWallClock> clock_ = std::make_shared<testing::FakeWallClock>(at(9));
};

TEST_F(Capture, ActiveMeansRecentInputOrAMicrophoneInUse) {
  struct Case {
    const char* name;
    std::optional<double> idle;
    bool microphone;
    bool sample;
  };
  const std::vector<Case> cases = {
      {"idle 59.9 s", 59.9, false, true},
      {"idle 60.0 s", 60.0, false, false},
      {"idle 60.0 s with the microphone in use", 60.0, true, true},
      {"idle unknown", std::nullopt, false, false},
      {"idle unknown with the microphone in use", std::nullopt, true, true},
  };
  for (const auto& c : cases) {
    auto store = std::make_shared<FakeStore>();
    auto foreground = std::make_shared<FakeForeground>();
    ActivityCapture capture(store, idle_, foreground, clock_, 60s);
    capture.set_presence_probe(presence_);
    idle_->set(c.idle);
    presence_->microphone = c.microphone;
    capture.capture_once();
    EXPECT_EQ(store->samples().size(), c.sample ? 1u : 0u) << c.name;
    EXPECT_EQ(foreground->asked, 1) << c.name << ": the minute's time is taken also when inactive";
  }
}

TEST_F(Capture, TheSampleCarriesTheDominantApplicationAndTheTitleWhenAllowed) {
  auto capture = make();
  capture.set_presence_probe(presence_);
  capture.capture_once();
  capture.set_capture_titles(true);
  capture.capture_once();
  const auto samples = store_->samples();
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0], (ActivitySample{"linux:code", "Code", std::nullopt, at(9)}));
  EXPECT_EQ(samples[1], (ActivitySample{"linux:code", "Code", "notes.txt", at(9)}));
  EXPECT_EQ(presence_->asked_pid, static_cast<std::uint32_t>(::getpid()));
}

TEST_F(Capture, WithNoTimeCountedTheApplicationInFrontNowUnlessNoneIs) {
  struct Case {
    const char* name;
    foreground::DominantApp dominant;
    bool no_app_in_front;
    bool current;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"nothing counted: the current application", foreground::Nothing{}, false, true, "linux:term"},
      {"nothing counted, no application in front", foreground::Nothing{}, true, true, std::nullopt},
      {"nothing counted, no current application", foreground::Nothing{}, false, false, std::nullopt},
      {"mostly without an application", foreground::NoApp{}, false, true, std::nullopt},
  };
  for (const auto& c : cases) {
    auto store = std::make_shared<FakeStore>();
    auto foreground = std::make_shared<FakeForeground>();
    foreground->dominant = c.dominant;
    foreground->no_app = c.no_app_in_front;
    if (c.current) foreground->current = foreground::ForegroundApp{"linux:term", "Terminal", at(8)};
    ActivityCapture capture(store, idle_, foreground, clock_, 60s);
    capture.capture_once();
    const auto samples = store->samples();
    ASSERT_EQ(samples.size(), 1u) << c.name;
    EXPECT_EQ(samples[0].app_bundle_id, c.expected) << c.name;
    EXPECT_EQ(samples[0].app_name.has_value(), samples[0].app_bundle_id.has_value()) << c.name;
  }
}

TEST_F(Capture, StartPrunesThirtyDaysTakesASampleAtOnceAndRestarts) {
  const auto now = at(9);
  store_->put({"linux:old", "Old", std::nullopt, now.plus_seconds(-31 * 86400).value()});
  store_->put({"linux:recent", "Recent", std::nullopt, now.plus_seconds(-29 * 86400).value()});
  auto capture = make(1h);
  ASSERT_TRUE(capture.start());
  ASSERT_EQ(store_->cutoffs().size(), 1u);
  EXPECT_EQ(store_->cutoffs()[0], now.plus_seconds(-2'592'000).value());
  auto samples = store_->samples();
  ASSERT_EQ(samples.size(), 2u);  // the 29-day sample and the immediate one
  EXPECT_EQ(samples[0].app_bundle_id, "linux:recent");

  ASSERT_TRUE(capture.start());  // the first worker is stopped before the second prunes
  EXPECT_EQ(store_->cutoffs().size(), 2u);
  EXPECT_EQ(store_->samples().size(), 3u);
  capture.stop();
  capture.stop();
}

TEST_F(Capture, TheWorkerCapturesEveryIntervalUntilStopped) {
  idle_->set(0.0);  // active within the short interval
  auto capture = make(20ms);
  ASSERT_TRUE(capture.start());
  ASSERT_TRUE(tavo_testing::wait_until([&] { return store_->samples().size() >= 3; }));
  capture.stop();
}

TEST_F(Capture, StoreFailuresAreLoggedAndTheNextStepTriesAgain) {
  tavo_core::log::Capture log;
  auto capture = make(1h);
  store_->fail(true);
  ASSERT_TRUE(capture.start());
  EXPECT_TRUE(log.contains(tavo_core::log::Level::error, "tavo_platform::capture",
                           "ActivitySample prune failed: disk full"));
  EXPECT_TRUE(log.contains(tavo_core::log::Level::error, "tavo_platform::capture",
                           "ActivitySample save failed: disk full"));
  store_->fail(false);
  capture.capture_once();
  EXPECT_EQ(store_->samples().size(), 1u);
}

}  // namespace
}  // namespace tavo_platform::capture
