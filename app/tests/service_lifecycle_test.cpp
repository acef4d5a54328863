// The service start, the orchestrator start with its workers and the shutdown, as recorded
// sequences: fakes for the platform services, the real store.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>

#include "state_fixture.hpp"
#include "tavo_app/orchestrator/shutdown.hpp"
#include "tavo_app/orchestrator/start.hpp"
#include "tavo_app/services/platform.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/wait_until.hpp"

namespace tavo_app::testing {
namespace {

using namespace std::chrono_literals;
using tavo_core::log::Level;

// What the fakes did, in order.
struct Sequence {
  void add(std::string what) {
    std::lock_guard lock(mutex);
    items.push_back(std::move(what));
  }
  std::vector<std::string> get() {
    std::lock_guard lock(mutex);
    return items;
  }
  std::mutex mutex;
  std::vector<std::string> items;
};

class FakeCapture final : public services::ActivityCaptureHandle {
 public:
  explicit FakeCapture(std::shared_ptr<Sequence> seq) : seq_(std::move(seq)) {}
  void set_capture_titles(bool on) override { seq_->add(on ? "capture titles on" : "capture titles off"); }
  tavo_core::Result<void, std::string> start() override {
    seq_->add("capture start");
    if (fail) return tavo_core::err(std::string("no thread"));
    return {};
  }
  void stop() override { seq_->add("capture stop"); }
  bool fail = false;

 private:
  std::shared_ptr<Sequence> seq_;
};

class FakePowerWatch final : public services::PowerWatch {
 public:
  explicit FakePowerWatch(std::shared_ptr<Sequence> seq) : seq_(std::move(seq)) {}
  std::string capability_text() const override { return "PowerCapability { fake }"; }
  void stop() override { seq_->add("power stop"); }

 private:
  std::shared_ptr<Sequence> seq_;
};

// The threads the start begins: their names in order, and how many have ended.
struct Threads {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> names;
  int ended = 0;
  bool wait_all_ended(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return ended == static_cast<int>(names.size()); });
  }
};

std::vector<std::string> step_lines(const tavo_core::log::Capture& capture) {
  std::vector<std::string> steps;
  for (const auto& record : capture.records()) {
    if (record.target != "tavo_app::teardown" || !record.message.starts_with("shutdown: ")) continue;
    std::string text = record.message.substr(10);
    text.resize(text.rfind(' ', text.rfind(' ') - 1));  // without "<ms> ms"
    steps.push_back(text);
  }
  return steps;
}

class ServiceLifecycle : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    capture = fake_capture;
    foreground->on_stop = [seq = seq] { seq->add("foreground stop"); };
    state = load();
  }

  orchestrator::StartParts parts() {
    orchestrator::StartParts p;
    p.start_power_watch = [this](tavo_platform::power::PowerMonitor::Subscriber) {
      seq->add("power start");
      return std::make_shared<FakePowerWatch>(seq);
    };
    p.notify = [this](const std::string& title, const std::string&) -> tavo_core::Result<void, std::string> {
      seq->add("notify " + title);
      return {};
    };
    p.spawn_thread = [this](std::string name,
                            std::function<void()> body) -> tavo_core::Result<tavo_core::NamedThread, std::string> {
      {
        std::lock_guard lock(threads->mutex);
        threads->names.push_back(name);
      }
      return tavo_core::NamedThread::start(name, [threads = threads, body = std::move(body)] {
        body();
        std::lock_guard lock(threads->mutex);
        ++threads->ended;
        threads->changed.notify_all();
      });
    };
    return p;
  }

  std::shared_ptr<Sequence> seq = std::make_shared<Sequence>();
  std::shared_ptr<FakeCapture> fake_capture = std::make_shared<FakeCapture>(seq);
  std::shared_ptr<Threads> threads = std::make_shared<Threads>();
};

TEST_F(ServiceLifecycle, TheServiceStartRunsItsStepsInOrderAndNamesWhatThisProgramLacksOnce) {
  const std::string site = add_project("Site");
  const std::string orphan = add_running(site, plus_s(clock->utc_now(), -3600), plus_s(clock->utc_now(), -600));
  tavo_core::log::Capture log;
  orchestrator::start_services(state, false);

  // The backfill ran and is remembered; the internal area's client joined the one of the test.
  EXPECT_TRUE(state->runtime().did_backfill_frozen_earnings);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client"), 2);
  // The orphan was found by the scan and waits for the user's answer.
  EXPECT_EQ(running_count(), 0);
  ASSERT_TRUE(state->lock_prompts()->recovery);
  EXPECT_EQ(webhooks->started, 1) << "the retry processor runs";

  const std::vector<std::string_view> order = {
      "running timers at start: 0 healthy, 1 orphaned",
      "zarvo sync not started: no presence (container unavailable)", "agent tracking not started"};
  int last = -1;
  for (auto text : order) {
    const int at = line_of(log, text);
    EXPECT_GT(at, last) << text;
    last = at;
  }
  for (auto text : order) {
    const auto records = log.records();
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [&](const auto& r) { return r.message.find(text) != std::string::npos; }),
              1)
        << text;
  }
  // The phone companion is this program's own service now.
  EXPECT_EQ(line_of(log, "zarvo remote not started"), -1);
  EXPECT_TRUE(state->services().companion->get());
}

TEST_F(ServiceLifecycle, TheProbeBuildAndDemoModeSkipTheRetryProcessorAndTheProbeBuildTheLaterServices) {
  state::LoadOptions options;
  options.probe_build = true;
  state = load(options);
  ScopedEnv container{"ZARVO_CONTAINER_DIR", (dir.path() / "suite").string()};
  tavo_core::log::Capture log;
  orchestrator::start_services(state, true);
  EXPECT_EQ(webhooks->started, 0);
  EXPECT_GE(line_of(log, "zarvo sync started ("), 0);
  orchestrator::shutdown(*state);
  EXPECT_EQ(line_of(log, "agent tracking"), -1);
  EXPECT_EQ(line_of(log, "zarvo remote"), -1);
}

TEST_F(ServiceLifecycle, WithItsPresenceTheStartLinksTheSuiteContainerWithTheSync) {
  const auto container = dir.path() / "zarvo";
  ScopedEnv named("ZARVO_CONTAINER_DIR", container.string());
  struct Case {
    const char* name;
    bool presence;
    bool demo;
    bool probe;
    bool linked;
  };
  const Case cases[] = {
      {"with its presence", true, false, false, true},
      {"without its presence", false, false, false, false},
      {"in demo mode", true, true, false, true},
      {"in a probe build", true, false, true, true},
  };
  for (const auto& c : cases) {
    state::LoadOptions options;
    options.demo = c.demo;
    options.probe_build = c.probe;
    state = load(options);
    orchestrator::start_services(state, c.presence);
    const auto suite = state->suite();
    ASSERT_EQ(suite.has_value(), c.linked) << c.name;
    if (!suite) continue;
    EXPECT_EQ(suite->container, container) << c.name;
    EXPECT_FALSE(suite->default_container) << c.name;
    EXPECT_NE(suite->sync, nullptr) << c.name;
    EXPECT_NE(suite->intents, nullptr) << c.name;
    orchestrator::shutdown(*state);
  }
}

TEST_F(ServiceLifecycle, TheBackfillRunsAgainOnlyWhileItHasNotSucceeded) {
  orchestrator::start_services(state, false);
  ASSERT_TRUE(state->runtime().did_backfill_frozen_earnings);
  state.reset();
  state = load();
  // The flag came back from state.json: the next start does not run it again.
  EXPECT_TRUE(state->runtime().did_backfill_frozen_earnings);
}

TEST_F(ServiceLifecycle, StartAndShutdownFollowTheirOrderAndTheWorkersEndAtShutdown) {
  set_settings([](settings::AppSettings& s) {
    s.activity_capture_enabled = true;
    s.activity_capture_titles = true;
  });
  std::atomic<int> nudges = 0;
  auto p = parts();
  p.nudge_tick = [&](const state::AppState&) { ++nudges; };
  orchestrator::start_services(state, false);
  tavo_core::log::Capture log;
  orchestrator::start(state, p);

  EXPECT_EQ(threads->names,
            (std::vector<std::string>{"tavo-heartbeat", "tavo-nudge", "tavo-idle", "tavo-backup", "tavo-minute",
                                      "tavo-reminder", "tavo-report-rows"}));
  EXPECT_LT(line_of(log, "tavo-backup (automatic backups): not part of this program yet"), 0);
  EXPECT_GE(line_of(log, "sleep/wake monitor: PowerCapability { fake }"), 0);
  // The nudge worker ticks at once; the others wait for their first period.
  tavo_testing::wait_until([&] { return nudges != 0; });
  EXPECT_EQ(nudges, 1);
  EXPECT_EQ(seq->get(), (std::vector<std::string>{"capture titles on", "capture start", "power start"}));

  const std::string site = add_project("Site");
  const std::string running = add_running(site, plus_s(clock->utc_now(), -60));
  clock->advance(5s);
  tavo_core::log::Capture down;
  orchestrator::shutdown(*state);
  EXPECT_EQ(step_lines(down), (std::vector<std::string>{"heartbeat (first)", "webhook retry processor", "activity capture", "sleep/wake monitor",
                                                        "foreground tracker", "heartbeat", "store checkpoint"}));
  EXPECT_EQ(seq->get(), (std::vector<std::string>{"capture titles on", "capture start", "power start", "capture stop",
                                                   "power stop", "foreground stop"}));
  EXPECT_EQ(heartbeat_of(running), clock->utc_now());
  // Every worker ends at the shutdown, long before its next period; the state is still there.
  EXPECT_TRUE(threads->wait_all_ended(10s));
  EXPECT_TRUE(state);
}

TEST_F(ServiceLifecycle, WithoutCaptureSettingsOnlyTheTitlesFlagIsSetAndAFailedCaptureStartIsLogged) {
  auto p = parts();
  tavo_core::log::Capture log;
  orchestrator::start(state, p);
  EXPECT_EQ(seq->get(), (std::vector<std::string>{"capture titles off", "power start"}));
  // Without the nudges there is no nudge worker, and the log says so.
  EXPECT_EQ(std::count(threads->names.begin(), threads->names.end(), "tavo-nudge"), 0);
  EXPECT_GE(line_of(log, "tavo-nudge (nudges): not part of this program yet"), 0);

  set_settings([](settings::AppSettings& s) { s.activity_capture_enabled = true; });
  fake_capture->fail = true;
  orchestrator::start(state, p);
  EXPECT_TRUE(log.contains(Level::warn, "tavo_app::orchestrator", "activity capture: no thread"));
  // A second monitor is dropped: the slot keeps the first.
  orchestrator::shutdown(*state);
  const auto stops = seq->get();
  EXPECT_EQ(std::count(stops.begin(), stops.end(), "power stop"), 1);
}

TEST_F(ServiceLifecycle, TheWorkersEndWhenTheStateIsGone) {
  orchestrator::start(state, parts());
  ASSERT_EQ(threads->names.size(), 6u);
  state.reset();
  EXPECT_TRUE(threads->wait_all_ended(10s));
}

TEST_F(ServiceLifecycle, AShutdownWithoutStartedServicesSkipsTheirSteps) {
  capture = nullptr;
  foreground = nullptr;
  state = load();
  tavo_core::log::Capture down;
  orchestrator::shutdown(*state);
  EXPECT_EQ(step_lines(down), (std::vector<std::string>{"heartbeat (first)", "webhook retry processor", "heartbeat", "store checkpoint"}));
}

TEST_F(ServiceLifecycle, WithThePlatformTheServicesHoldOneTrackerIdleSourceAndCaptureAndStopThem) {
  ScopedEnv display{"DISPLAY", std::nullopt};
  ScopedEnv wayland{"WAYLAND_DISPLAY", std::nullopt};
  ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent/bus")};
  foreground = nullptr;
  idle = nullptr;
  capture = nullptr;
  state::LoadOptions options;
  options.providers.platform = true;
  tavo_core::log::Capture log;
  state = load(options);
  ASSERT_TRUE(state->services().foreground);
  ASSERT_TRUE(state->services().idle);
  ASSERT_TRUE(state->services().capture);
  // Without a display the tracker says why, and the idle source knows nothing.
  EXPECT_FALSE(services::foreground_status(*state->services().foreground).available);
  EXPECT_FALSE(state->services().idle->idle_seconds());
  EXPECT_GE(line_of(log, "foreground tracker: Unavailable"), 0);
  EXPECT_GE(line_of(log, "idle source: None"), 0);
  tavo_core::log::Capture down;
  orchestrator::shutdown(*state);
  EXPECT_EQ(step_lines(down), (std::vector<std::string>{"heartbeat (first)", "webhook retry processor", "activity capture", "foreground tracker",
                                                        "heartbeat", "store checkpoint"}));
}

TEST(MinuteTicker, WakesAHundredAndFiftyMillisecondsAfterTheNextWholeMinute) {
  struct Case {
    Instant now;
    std::chrono::milliseconds wait;
  } cases[] = {
      {utc(2026, 3, 2, 12, 0, 59, 900'000'000), 250ms},
      {utc(2026, 3, 2, 12, 0, 0, 100'000'000), 60'050ms},
      {utc(2026, 3, 2, 12, 0, 0), 60'150ms},
      {utc(2026, 3, 2, 12, 0, 59, 999'999'999), 151ms},
  };
  for (const auto& c : cases) EXPECT_EQ(orchestrator::minute_wait(c.now), c.wait) << tavo_core::format_db_timestamp(c.now);
}

}  // namespace
}  // namespace tavo_app::testing
