// The panel dispatch with a recording effect sink: the effects reach the sink in order, the
// blur check runs after its delay with the time it was scheduled at, a failing effect does not
// stop the next, events from many threads are applied one at a time, and the program's sink
// posts window work to the main thread while the rest goes on without it.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tavo_app/ipc/diagnostic.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/panel/dispatch.hpp"
#include "tavo_app/surface/surface.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/wait_until.hpp"

namespace tavo_app::surface::panel {
namespace {

using ipc::PanelHideReason;
using ipc::PanelOpenReason;

class RecordingSink final : public PanelEffectSink {
 public:
  void show(std::uint64_t open_id, PanelOpenReason reason) override {
    record("show " + std::to_string(open_id) + " " + std::string(tavo_app::diagnostic(reason)));
    if (throw_on_show) throw std::runtime_error("no window");
  }
  void focus() override { record("focus"); }
  void hide(std::uint64_t open_id, PanelHideReason reason) override {
    record("hide " + std::to_string(open_id) + " " + std::string(tavo_app::diagnostic(reason)));
  }
  void set_view_visible(bool visible) override { record(visible ? "view visible" : "view hidden"); }
  void run_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    record("run after " + std::to_string(delay.count()) + " ms");
    std::lock_guard lock(mutex);
    tasks.push_back(std::move(task));
  }
  bool own_window_focused(Millis since) override {
    record("own window since " + std::to_string(since));
    return own_focused;
  }

  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
  std::vector<std::function<void()>> take_tasks() {
    std::lock_guard lock(mutex);
    return std::exchange(tasks, {});
  }

  bool throw_on_show = false;
  bool own_focused = false;

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<std::function<void()>> tasks;
};

struct Fixture {
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<std::atomic<Millis>> clock = std::make_shared<std::atomic<Millis>>(0);
  std::shared_ptr<PanelDispatch> panel =
      PanelDispatch::create(ipc::PanelMode::popover, sink, [c = clock] { return c->load(); });

  void at(Millis now, const PanelEvent& event) {
    clock->store(now);
    panel->dispatch(event);
  }
};

using Calls = std::vector<std::string>;

TEST(PanelDispatch, CarriesOutTheEffectsInOrder) {
  Fixture f;
  f.at(10, event::TrayDown{});
  f.at(20, event::TrayUp{});
  EXPECT_EQ(f.sink->take(), (Calls{"show 1 Tray", "view visible"}));
  f.at(30, event::Ensure{PanelOpenReason::nudge});
  EXPECT_EQ(f.sink->take(), (Calls{"focus"}));
  f.at(40, event::Hide{PanelHideReason::open_main});
  EXPECT_EQ(f.sink->take(), (Calls{"hide 1 OpenMain", "view hidden"}));
  f.at(50, event::Esc{});
  EXPECT_EQ(f.sink->take(), Calls{});
  f.at(60, event::Toggle{PanelOpenReason::hotkey});
  EXPECT_EQ(f.sink->take(), (Calls{"show 2 Hotkey", "view visible"}));
  EXPECT_TRUE(f.panel->state().visible);
  EXPECT_EQ(f.panel->state().open_id, 2u);
}

TEST(PanelDispatch, ReadsTheClockForEachEvent) {
  Fixture f;
  f.at(100, event::Ensure{PanelOpenReason::tray});
  f.at(110, event::Focus{true});
  f.at(1000, event::Focus{false});
  (void)f.sink->take();
  f.at(1299, event::Toggle{PanelOpenReason::hotkey});
  EXPECT_EQ(f.sink->take(), (Calls{"hide 1 Toggle", "view hidden"}));
  f.at(2000, event::Ensure{PanelOpenReason::tray});
  f.at(2010, event::Focus{true});
  f.at(3000, event::Focus{false});
  (void)f.sink->take();
  f.at(3300, event::Toggle{PanelOpenReason::hotkey});
  EXPECT_EQ(f.sink->take(), (Calls{"focus"}));
  f.at(4000, event::Touch{});
  EXPECT_EQ(f.panel->state().touched_at, 4000u);
}

TEST(PanelDispatch, BlurCheckRunsAfterItsDelayWithTheSchedulingTime) {
  struct Case {
    std::string name;
    bool own_focused;
    bool refocused_before_check;
    Calls expected_after_check;
  };
  const Case cases[] = {
      {"another application took the focus", false, false, {"own window since 1000", "hide 1 Blur", "view hidden"}},
      {"one of our own windows took the focus", true, false, {"own window since 1000"}},
      {"the panel got the focus back", false, true, {"own window since 1000"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.sink->own_focused = c.own_focused;
    f.at(100, event::Ensure{PanelOpenReason::tray});
    f.at(110, event::Focus{true});
    (void)f.sink->take();
    f.at(1000, event::Focus{false});
    EXPECT_EQ(f.sink->take(), (Calls{"run after 100 ms"})) << c.name;
    if (c.refocused_before_check) f.at(1050, event::Focus{true});
    auto tasks = f.sink->take_tasks();
    ASSERT_EQ(tasks.size(), 1u) << c.name;
    f.clock->store(1100);
    tasks[0]();
    EXPECT_EQ(f.sink->take(), c.expected_after_check) << c.name;
    EXPECT_EQ(f.panel->state().visible, c.expected_after_check.size() == 1) << c.name;
    if (!c.own_focused && !c.refocused_before_check) {
      EXPECT_EQ(f.panel->state().blur_hidden_at, 1100u);
    }
  }
}

TEST(PanelDispatch, BlurCheckAfterTheSurfacesAreGoneDoesNothing) {
  auto sink = std::make_shared<RecordingSink>();
  auto panel = PanelDispatch::create(ipc::PanelMode::popover, sink, [] { return Millis{5}; });
  panel->dispatch(event::Ensure{PanelOpenReason::tray});
  panel->dispatch(event::Focus{true});
  panel->dispatch(event::Focus{false});
  auto tasks = sink->take_tasks();
  ASSERT_EQ(tasks.size(), 1u);
  (void)sink->take();
  panel.reset();
  tasks[0]();
  EXPECT_EQ(sink->take(), Calls{});
}

TEST(PanelDispatch, AFailingEffectDoesNotStopTheNext) {
  Fixture f;
  f.sink->throw_on_show = true;
  tavo_core::log::Capture capture;
  f.at(10, event::Ensure{PanelOpenReason::cli});
  EXPECT_EQ(f.sink->take(), (Calls{"show 1 Cli", "view visible"}));
  // The state keeps the panel as shown; the next hide returns it to hidden.
  EXPECT_TRUE(f.panel->state().visible);
  f.at(20, event::Toggle{PanelOpenReason::cli});
  EXPECT_EQ(f.sink->take(), (Calls{"focus"}));
  f.at(30, event::TimerStarted{});
  EXPECT_EQ(f.sink->take(), (Calls{"hide 1 TimerStarted", "view hidden"}));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "tavo_app::runtime", "no window"));
}

TEST(PanelDispatch, LogsEventAndEffectsOnlyWhenThereAreEffects) {
  const auto level = tavo_core::log::min_level();
  tavo_core::log::set_min_level(tavo_core::log::Level::debug);
  {
    Fixture f;
    tavo_core::log::Capture capture;
    f.at(10, event::Esc{});
    f.at(20, event::Ensure{PanelOpenReason::deep_link});
    f.at(30, event::Esc{});
    const auto records = capture.records();
    std::vector<std::string> lines;
    for (const auto& r : records) {
      if (r.target == kLogTarget && r.level == tavo_core::log::Level::debug) lines.push_back(r.message);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "panel Ensure(DeepLink) → [Show { open_id: 1, reason: DeepLink }, SetViewVisible(true)]",
                         "panel Esc → [Hide { open_id: 1, reason: Esc }, SetViewVisible(false)]"}));
  }
  tavo_core::log::set_min_level(level);
}

TEST(PanelDispatch, EventsFromManyThreadsAreAppliedOneAtATime) {
  Fixture f;
  constexpr int kThreads = 6;
  constexpr int kRounds = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&f, t] {
      for (int i = 0; i < kRounds; ++i) {
        if ((i + t) % 2 == 0) {
          f.panel->dispatch(event::Ensure{PanelOpenReason::tray});
        } else {
          f.panel->dispatch(event::Hide{PanelHideReason::other});
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  // Every opening is shown once and hidden at most once, with its own id.
  std::map<std::uint64_t, int> shown, hidden;
  for (const auto& call : f.sink->take()) {
    if (call.rfind("show ", 0) == 0) ++shown[std::stoull(call.substr(5))];
    if (call.rfind("hide ", 0) == 0) ++hidden[std::stoull(call.substr(5))];
  }
  const auto state = f.panel->state();
  EXPECT_EQ(shown.size(), state.open_id);
  for (const auto& [id, n] : shown) EXPECT_EQ(n, 1) << id;
  for (const auto& [id, n] : hidden) {
    EXPECT_EQ(n, 1) << id;
    EXPECT_TRUE(shown.count(id)) << id;
  }
  EXPECT_EQ(hidden.size(), state.visible ? shown.size() - 1 : shown.size());
}

TEST(PanelDispatch, SurfaceClockCountsWholeMillisecondsAndNeverGoesBack) {
  const auto origin = std::chrono::steady_clock::time_point{} + std::chrono::seconds(50);
  EXPECT_EQ(surface_millis(origin, origin), 0u);
  EXPECT_EQ(surface_millis(origin, origin + std::chrono::nanoseconds(1'999'999)), 1u);
  EXPECT_EQ(surface_millis(origin, origin + std::chrono::seconds(3) + std::chrono::milliseconds(7)), 3007u);
  EXPECT_EQ(surface_millis(origin, origin - std::chrono::milliseconds(5)), 0u);
}

// Window work queued for the main thread: kept in order (not run; that needs a display), or
// refused like a shell whose loop has ended.
class QueueingShell final : public shell::ShellControl {
 public:
  std::shared_ptr<state::AppState> registered_state() const override { return nullptr; }
  std::shared_ptr<surface::Surface> surface() const override { return nullptr; }
  void request_exit(int) override {}
  tavo_core::Result<void, std::string> post_to_main(std::function<void(tavo_shell::App&)> work) override {
    if (refuse) return tavo_core::err(std::string("the shell has closed"));
    queued.push_back(std::move(work));
    return {};
  }
  bool refuse = false;
  std::vector<std::function<void(tavo_shell::App&)>> queued;
};

class NoWindow final : public PanelWindow {
 public:
  void show(tavo_shell::App&, std::uint64_t, PanelOpenReason) override {}
  void focus(tavo_shell::App&) override {}
  void hide(tavo_shell::App&, std::uint64_t, PanelHideReason) override {}
};

class RecordingHost final : public PanelHost {
 public:
  void set_view_visible(bool visible) override { views.push_back(visible); }
  bool own_window_focused(Millis since) override {
    asked_since.push_back(since);
    return true;
  }
  std::vector<bool> views;
  std::vector<Millis> asked_since;
};

TEST(PanelDispatch, ProgramSinkPostsWindowWorkAndGoesOnWhenRefused) {
  for (const bool refuse : {false, true}) {
    QueueingShell shell;
    shell.refuse = refuse;
    runtime::Runtime runtime({1, 1});
    auto host = std::make_shared<RecordingHost>();
    auto window = std::make_shared<NoWindow>();
    auto panel = PanelDispatch::create(ipc::PanelMode::popover, shell_panel_effects(shell, runtime, window, host));
    panel->dispatch(event::Ensure{PanelOpenReason::menu});
    panel->dispatch(event::Ensure{PanelOpenReason::menu});
    panel->dispatch(event::Esc{});
    EXPECT_EQ(shell.queued.size(), refuse ? 0u : 3u) << "show, focus, hide";
    EXPECT_EQ(host->views, (std::vector<bool>{true, false})) << "refused " << refuse;
    EXPECT_FALSE(panel->state().visible);
    // The queued work keeps the window alive until it has run or been dropped.
    EXPECT_EQ(window.use_count(), refuse ? 2 : 5);
  }
}

TEST(PanelDispatch, ProgramSinkRunsTheBlurCheckOnTheRuntime) {
  QueueingShell shell;
  runtime::Runtime runtime({1, 1});
  auto host = std::make_shared<RecordingHost>();
  auto panel = PanelDispatch::create(ipc::PanelMode::popover,
                                     shell_panel_effects(shell, runtime, std::make_shared<NoWindow>(), host),
                                     [] { return Millis{700}; });
  panel->dispatch(event::Ensure{PanelOpenReason::tray});
  panel->dispatch(event::Focus{true});
  panel->dispatch(event::Focus{false});
  // The check asks the host after its delay and uses up the pending generation.
  tavo_testing::wait_until([&] { return !panel->state().pending_blur_check; });
  EXPECT_FALSE(panel->state().pending_blur_check);
  EXPECT_TRUE(panel->state().visible) << "the host reports one of our windows focused";
}

}  // namespace
}  // namespace tavo_app::surface::panel

namespace tavo_app::surface::panel {
namespace {

TEST(PanelDispatch, SurfaceInterfaceEventsBecomeStateMachineEvents) {
  using Kind = surface::PanelEvent::Kind;
  struct Case {
    surface::PanelEvent in;
    std::optional<PanelEvent> expected;
  };
  const Case cases[] = {
      {{Kind::TimerStarted, 0, ShowReason::Other, PanelHideReason::other}, event::TimerStarted{}},
      {{Kind::Modal, -1, ShowReason::Other, PanelHideReason::other}, event::Modal{-1}},
      {{Kind::Ensure, 0, ShowReason::Relaunch, PanelHideReason::other}, event::Ensure{PanelOpenReason::relaunch}},
      {{Kind::Toggle, 0, ShowReason::Hotkey, PanelHideReason::other}, event::Toggle{PanelOpenReason::hotkey}},
      {{Kind::Toggle, 0, ShowReason::MiniTimer, PanelHideReason::other}, event::Toggle{PanelOpenReason::mini_timer}},
      {{Kind::HideForQuit, 0, ShowReason::Other, PanelHideReason::other}, event::Hide{PanelHideReason::quit}},
      {{Kind::Hide, 0, ShowReason::Other, PanelHideReason::open_reports}, event::Hide{PanelHideReason::open_reports}},
      {{Kind::Close, 0, ShowReason::Other, PanelHideReason::close}, event::Hide{PanelHideReason::close}},
      {{Kind::Toggle, 0, ShowReason::Other, PanelHideReason::other}, std::nullopt},
      {{Kind::Ensure, 0, ShowReason::Other, PanelHideReason::other}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = panel_event_for(c.in);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << static_cast<int>(c.in.kind);
    if (got) {
      EXPECT_EQ(diagnostic(*got), diagnostic(*c.expected));
    }
  }
}

}  // namespace
}  // namespace tavo_app::surface::panel
