// The surfaces' background bodies: the tray tick's wake-ups, its loop over the tick channel,
// the deferrals with their check after the sleep, and the onboarding panel opener.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "state_fixture.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/tray/background.hpp"
#include "tavo_app/tray/tray.hpp"
#include "tavo_testing/wait_until.hpp"

namespace tavo_app::testing {
namespace {

using namespace std::chrono_literals;
namespace tray = surface::tray;

Instant at(unsigned h, unsigned m, unsigned s, std::uint32_t ms = 0) { return utc(2025, 3, 7, h, m, s, ms * 1'000'000); }

TEST(TrayTick, WakesWhenAShownMinuteCanChange) {
  struct Case {
    const char* name;
    Instant now;
    std::vector<Instant> starts;
    Instant expected;
  };
  const Case cases[] = {
      {"no timer: the next wall-clock minute", at(10, 0, 45), {}, at(10, 1, 0)},
      {"a timer started at 10:00:30 at 10:00:45: the wall clock first", at(10, 0, 45), {at(10, 0, 30)}, at(10, 1, 0)},
      {"then the timer's minute", at(10, 1, 0, 150), {at(10, 0, 30)}, at(10, 1, 30)},
      {"then the wall clock again", at(10, 1, 30, 150), {at(10, 0, 30)}, at(10, 2, 0)},
      {"a start in the future counts from itself", at(10, 0, 10), {at(10, 0, 20)}, at(10, 1, 0)},
      {"the earliest of several timers", at(10, 0, 5), {at(9, 0, 50), at(9, 30, 15)}, at(10, 0, 15)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tray::next_minute_tick(c.starts, c.now, tray::next_wall_minute(c.now)), c.expected) << c.name;
  }
}

TEST(TrayTick, RefreshesInOrderOnTimeAndRecomputesOnAMessageUntilTheChannelCloses) {
  auto channel = std::make_shared<surface::TickChannel>();
  std::mutex mutex;
  std::vector<std::string> steps;
  std::atomic<int> reads{0};
  std::atomic<int> far_reads{0};  // reads that gave a whole minute
  std::atomic<bool> near_minute{true};
  surface::TrayTickParts parts;
  // 100 ms before a whole minute the loop sleeps 250 ms; at a whole minute a full minute.
  parts.now = [&] {
    ++reads;
    if (near_minute) return at(10, 0, 59, 900);
    ++far_reads;
    return at(10, 1, 0);
  };
  parts.open_part_starts = [] { return std::vector<Instant>{}; };
  for (const char* name : {"tray", "panel", "mini state", "mini place"}) {
    parts.refresh.push_back([&, name] {
      std::lock_guard lock(mutex);
      steps.push_back(name);
    });
  }
  std::thread loop([&] { surface::tray_tick_loop(parts, channel); });
  ASSERT_TRUE(tavo_testing::wait_until([&] {
    std::lock_guard lock(mutex);
    return steps.size() >= 4;
  }));
  near_minute = false;
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 4),
              (std::vector<std::string>{"tray", "panel", "mini state", "mini place"}));
  }
  // Now a minute away (the loop may have read the clock once more before it was moved): a
  // message makes it read the clock again without a refresh.
  ASSERT_TRUE(tavo_testing::wait_until([&] { return far_reads.load() >= 1; }));
  std::size_t refreshed = 0;
  {
    std::lock_guard lock(mutex);
    refreshed = steps.size();
  }
  const int before = reads.load();
  channel->send();
  ASSERT_TRUE(tavo_testing::wait_until([&] { return reads.load() > before; }));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(steps.size(), refreshed);
  }
  channel->close();
  loop.join();
}

TEST(Deferrals, OfTwoMovesWithinTheDelayOnlyTheLaterIsAdopted) {
  runtime::Runtime rt;
  const surface::RunAfter later = [&rt](std::chrono::milliseconds delay, std::function<void()> step) {
    rt.spawn_after(delay, std::move(step));
  };
  std::atomic<std::uint64_t> generation{1};
  std::atomic<int> checked{0};
  std::mutex mutex;
  std::vector<std::uint64_t> adopted;
  auto adopt_later = [&](std::uint64_t handed) {
    surface::run_deferred(
        later, 400ms,
        [&, handed] {
          ++checked;
          return generation.load() == handed;
        },
        [&, handed] {
          std::lock_guard lock(mutex);
          adopted.push_back(handed);
        });
  };
  adopt_later(1);
  generation = 2;
  adopt_later(2);
  ASSERT_TRUE(tavo_testing::wait_until([&] { return checked.load() == 2; }));
  ASSERT_TRUE(tavo_testing::wait_until([&] {
    std::lock_guard lock(mutex);
    return !adopted.empty();
  }));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(adopted, (std::vector<std::uint64_t>{2}));
  }

  std::atomic<bool> toggled{false};
  surface::run_deferred(later, 0ms, nullptr, [&] { toggled = true; });
  EXPECT_TRUE(tavo_testing::wait_until([&] { return toggled.load(); })) << "no check: the step runs";
  bool without_runtime = false;
  surface::run_deferred(nullptr, 0ms, nullptr, [&] { without_runtime = true; });
  EXPECT_FALSE(without_runtime) << "without a runtime nothing runs";
}

// A snapshot builder whose onboarding part says what the test sets.
class OnboardingSnapshots final : public snapshot::SnapshotBuilder {
 public:
  nlohmann::ordered_json build_snapshot(const state::AppState&, std::uint64_t, std::uint64_t) override {
    return nlohmann::ordered_json{{"onboarding", {{"completed", completed.load()}}}};
  }
  std::atomic<bool> completed{false};
};

class Shell final : public shell::ShellControl {
 public:
  std::shared_ptr<state::AppState> registered_state() const override { return state; }
  std::shared_ptr<surface::Surface> surface() const override { return panel; }
  void request_exit(int) override {}
  // Kept, not run: the main thread's half needs the toolkit (the display tests run it).
  tavo_core::Result<void, std::string> post_to_main(std::function<void(tavo_shell::App&)> work) override {
    posted.push_back(std::move(work));
    return {};
  }
  std::shared_ptr<state::AppState> state;
  std::shared_ptr<FakeSurface> panel = std::make_shared<FakeSurface>();
  std::vector<std::function<void(tavo_shell::App&)>> posted;
};

class OnboardingOpener : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    auto loaded = state::AppState::load(state::Host{app, builder, alerts, clock}, paths, {});
    ASSERT_TRUE(loaded);
    shell->state = *loaded;
  }
  std::shared_ptr<OnboardingSnapshots> builder = std::make_shared<OnboardingSnapshots>();
  std::shared_ptr<Shell> shell = std::make_shared<Shell>();
};

TEST_F(OnboardingOpener, OpensThePanelOnlyWhileOnboardingIsNotCompleted) {
  // The opening is handed to the main thread, which looks at the main window first.
  surface::open_onboarding_panel_later(shell);
  EXPECT_EQ(shell->posted.size(), 1u);
  EXPECT_TRUE(shell->panel->events.empty());

  // Completed during the wait: nothing opens.
  builder->completed = true;
  surface::open_onboarding_panel_later(shell);
  EXPECT_EQ(shell->posted.size(), 1u);

  // Without a registered state nothing is built.
  shell->state.reset();
  builder->completed = false;
  surface::open_onboarding_panel_later(shell);
  EXPECT_EQ(shell->posted.size(), 1u);
  EXPECT_TRUE(shell->panel->events.empty());
}

}  // namespace
}  // namespace tavo_app::testing
