// The desktop surface without a display: launch arguments and links turned into panel events
// and handed-on links, the panel mode rules, snapshots applied, the period and the in-use
// query. The window work it posts is refused (no shell runs), so only the state is seen.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "startup/desktop_surface.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/shell_control.hpp"

namespace tavo_app::surface {
namespace {

class NoShell final : public shell::ShellControl {
 public:
  std::shared_ptr<state::AppState> registered_state() const override { return nullptr; }
  std::shared_ptr<Surface> surface() const override { return nullptr; }
  void request_exit(int) override {}
  bool on_main_thread() const override { return false; }
};

struct Recorded {
  std::mutex mutex;
  std::vector<std::string> links;
  int stop_all = 0;
  std::vector<bool> views;
};

struct Fixture {
  NoShell shell;
  runtime::Runtime runtime;
  Recorded recorded;
  panel::Millis clock = 1000;
  std::shared_ptr<DesktopSurface> surface;

  explicit Fixture(ipc::HostOs os = ipc::HostOs::linux_,
                   settings::PanelModeSetting setting = settings::PanelModeSetting::automatic) {
    DesktopSurface::Options options;
    options.profile = detect_profile([](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "DISPLAY") return ":9";
      return std::nullopt;
    });
    options.profile.os = os;
    options.panel_mode_setting = setting;
    options.clock = [this] { return clock; };
    options.hooks.deep_link = [this](const std::string& link) {
      std::lock_guard lock(recorded.mutex);
      recorded.links.push_back(link);
    };
    options.hooks.stop_all_timers = [this] { ++recorded.stop_all; };
    options.hooks.view_visible = [this](bool v) {
      std::lock_guard lock(recorded.mutex);
      recorded.views.push_back(v);
    };
    surface = DesktopSurface::create(std::move(options), shell, runtime);
  }
};

TEST(DesktopSurface, LaunchArgumentsDecideWhatShowsAndWhichLinksAreActedOn) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool links_taken;
    bool visible;
    std::optional<ipc::PanelOpenReason> shown_for;
    std::vector<std::string> handed;
    int stop_all;
  };
  const Case cases[] = {
      {"no arguments shows the panel", {"tavo"}, false, true, ipc::PanelOpenReason::relaunch, {}, 0},
      {"background changes nothing", {"tavo", "--background"}, false, false, std::nullopt, {}, 0},
      {"toggle shows for cli", {"tavo", "--toggle"}, false, true, ipc::PanelOpenReason::cli, {}, 0},
      {"new entry opens the overlay for cli", {"tavo", "--new-entry"}, false, true, ipc::PanelOpenReason::cli, {}, 0},
      {"stop all stops once, shows nothing", {"tavo", "--stop-all"}, false, false, std::nullopt, {}, 1},
      {"stop all with toggle", {"tavo", "--stop-all", "--toggle"}, false, true, ipc::PanelOpenReason::cli, {}, 1},
      {"timer link handed on, nothing shows", {"tavo", "tavo://timer/stop?session=s"}, false, false, std::nullopt,
       {"tavo://timer/stop?session=s"}, 0},
      {"a taken timer link is not acted on again", {"tavo", "tavo://timer/stop?session=s"}, true, false, std::nullopt, {}, 0},
      {"open link shows for the link", {"tavo", "tavo://open"}, false, true, ipc::PanelOpenReason::deep_link, {}, 0},
      {"a taken open link still shows", {"tavo", "tavo://open"}, true, true, ipc::PanelOpenReason::deep_link, {}, 0},
      {"time entry shows, then is handed on", {"tavo", "tavo://timeentry?id=e1"}, false, true,
       ipc::PanelOpenReason::deep_link, {"tavo://timeentry?id=e1"}, 0},
      {"unknown link ignored, the valid one still handled", {"tavo", "tavo://nowhere", "tavo://client?id=c"}, false,
       false, std::nullopt, {"tavo://client?id=c"}, 0},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.surface->apply_launch_args(c.args, c.links_taken);
    const auto state = f.surface->panel_state();
    EXPECT_EQ(state.visible, c.visible) << c.name;
    EXPECT_EQ(state.open_id, c.visible ? 1u : 0u) << c.name;
    EXPECT_EQ(f.recorded.links, c.handed) << c.name;
    EXPECT_EQ(f.recorded.stop_all, c.stop_all) << c.name;
    EXPECT_EQ(f.recorded.views, c.visible ? std::vector<bool>{true} : std::vector<bool>{}) << c.name;
  }
}

TEST(DesktopSurface, ASecondStartWithoutArgumentsOnMacosShowsNothing) {
  Fixture f(ipc::HostOs::macos);
  f.surface->apply_launch_args({"tavo"}, false);
  EXPECT_FALSE(f.surface->panel_state().visible);
}

TEST(DesktopSurface, TrayClicksAndTheActivationToggleThePanel) {
  Fixture f;
  using E = TrayIconEvent;
  f.surface->on_tray_icon_event({E::Kind::click, E::Button::left, true, panel::Rect{1800, 0, 24, 24}});
  f.surface->on_tray_icon_event({E::Kind::click, E::Button::left, false, panel::Rect{1800, 0, 24, 24}});
  EXPECT_TRUE(f.surface->panel_state().visible);
  EXPECT_EQ(f.surface->placement().tray_anchor_rect, (panel::Rect{1800, 0, 24, 24}));
  // A right click hides for the menu and nothing on release.
  f.surface->on_tray_icon_event({E::Kind::click, E::Button::right, true, std::nullopt});
  EXPECT_FALSE(f.surface->panel_state().visible);
  f.surface->on_tray_icon_event({E::Kind::click, E::Button::right, false, std::nullopt});
  EXPECT_FALSE(f.surface->panel_state().visible);
  f.surface->on_tray_activated();
  EXPECT_TRUE(f.surface->panel_state().visible);
  EXPECT_EQ(f.surface->panel_state().open_id, 2u);
  f.clock += 1000;
  f.surface->on_tray_activated();
  EXPECT_FALSE(f.surface->panel_state().visible);
}

TEST(PanelMode, TheRulesOfTheSettingAndTheTray) {
  SurfaceProfile linux_x11 = detect_profile([](const char* n) -> std::optional<std::string> {
    return std::string_view(n) == "DISPLAY" ? std::optional<std::string>(":0") : std::nullopt;
  });
  SurfaceProfile no_tray = linux_x11;
  no_tray.tray_unavailable = true;
  SurfaceProfile no_host = linux_x11;
  no_host.tray_host = false;
  SurfaceProfile wayland = detect_profile([](const char* n) -> std::optional<std::string> {
    if (std::string_view(n) == "XDG_SESSION_TYPE") return "wayland";
    if (std::string_view(n) == "WAYLAND_DISPLAY") return "wayland-0";
    return std::nullopt;
  });
  SurfaceProfile mac = linux_x11;
  mac.os = ipc::HostOs::macos;
  using S = settings::PanelModeSetting;
  EXPECT_EQ(decide_panel_mode(linux_x11, S::automatic), ipc::PanelMode::popover);
  EXPECT_EQ(decide_panel_mode(no_tray, S::automatic), ipc::PanelMode::window);
  EXPECT_EQ(decide_panel_mode(no_host, S::automatic), ipc::PanelMode::window);
  EXPECT_EQ(decide_panel_mode(no_tray, S::popover), ipc::PanelMode::popover);
  EXPECT_EQ(decide_panel_mode(linux_x11, S::window), ipc::PanelMode::window);
  EXPECT_EQ(decide_panel_mode(mac, S::window), ipc::PanelMode::popover);
  EXPECT_EQ(wayland.session, ipc::DesktopSession::wayland);
  EXPECT_EQ(decide_panel_mode(wayland, S::automatic), ipc::PanelMode::window);
  EXPECT_EQ(decide_panel_mode(wayland, S::popover), ipc::PanelMode::popover);
  EXPECT_EQ(tray_presence_kinds(linux_x11), (std::vector<int>{2, 3}));
  EXPECT_TRUE(tray_presence_kinds(no_host).empty());
  EXPECT_EQ(linux_x11.session, ipc::DesktopSession::x11);
  EXPECT_EQ(profile_log_text(linux_x11),
            "session=X11 wayland_compositor=false tray_lib=Some(\"ayatana-appindicator3\") sni=true tray_host=true "
            "composited=false notif_actions=Some(true) portal=false theme=Dark");
}

TEST(DesktopSurface, TheTrayFailingInAutoModeShowsThePanelAsAWindowOnce) {
  Fixture f;
  EXPECT_EQ(f.surface->panel_mode(), ipc::PanelMode::popover);
  f.surface->set_tray_available(false);
  EXPECT_EQ(f.surface->panel_mode(), ipc::PanelMode::window);
  EXPECT_TRUE(f.surface->panel_state().visible);
  EXPECT_TRUE(f.surface->panel_state().window_mode);
  f.surface->set_tray_available(false);
  EXPECT_EQ(f.surface->panel_state().open_id, 1u);
}

ipc::RunningTimer timer(std::string id, std::string project, std::int64_t start) {
  ipc::RunningTimer t;
  t.entry_id = std::move(id);
  t.project_id = std::move(project);
  t.started_at = *tavo_core::Instant::from_unix_millis(start);
  return t;
}

TEST(DesktopSurface, ANewlyStartedTimerHidesThePanelOnceUnlessThePanelStartedItsFirstPlayProject) {
  Fixture f;
  f.surface->apply_launch_args({"tavo"}, false);
  ASSERT_TRUE(f.surface->panel_state().visible);

  auto first_play = std::make_shared<ipc::AppSnapshot>();
  first_play->panel.first_play_project_id = "p1";
  f.surface->on_snapshot(first_play);
  auto started = std::make_shared<ipc::AppSnapshot>();
  started->timers = {timer("e1", "p1", 1000)};
  f.surface->on_snapshot(started);
  EXPECT_TRUE(f.surface->panel_state().visible) << "the panel's own first start";

  auto other = std::make_shared<ipc::AppSnapshot>(*started);
  other->timers.push_back(timer("e2", "p2", 2000));
  f.surface->on_snapshot(other);
  EXPECT_FALSE(f.surface->panel_state().visible);
  EXPECT_EQ(newly_started(*started, *other), (std::vector<std::string>{"e2"}));
  EXPECT_TRUE(newly_started(*other, *other).empty());
  EXPECT_EQ(tick_keys(*other).size(), 2u);
}

TEST(DesktopSurface, TimersRunningAtTheFirstPublishedSnapshotDoNotHideThePanel) {
  Fixture f;
  f.surface->keep_first_snapshot(std::make_shared<ipc::AppSnapshot>());
  f.surface->apply_launch_args({"tavo"}, false);
  auto recovered = std::make_shared<ipc::AppSnapshot>();
  recovered->timers = {timer("e1", "p1", 1000)};
  f.surface->on_snapshot(recovered);
  EXPECT_TRUE(f.surface->panel_state().visible);
  auto another = std::make_shared<ipc::AppSnapshot>(*recovered);
  another->timers.push_back(timer("e2", "p2", 2000));
  f.surface->on_snapshot(another);
  EXPECT_FALSE(f.surface->panel_state().visible);
}

TEST(DesktopSurface, InUseWhileShownAndTouchedWithinAMinute) {
  Fixture f;
  f.surface->apply_launch_args({"tavo"}, false);
  f.surface->dispatch(panel::event::Touch{});
  f.clock += 59999;
  EXPECT_TRUE(f.surface->is_in_use());
  f.clock += 1;
  EXPECT_FALSE(f.surface->is_in_use());
}

TEST(DesktopSurface, ThePeriodResetAnswersWhetherAChoiceWasHeld) {
  Fixture f;
  snapshot::PanelPeriod week;
  week.preset = ipc::Period::this_week;
  f.surface->set_panel_period(week);
  EXPECT_TRUE(f.surface->reset_period());
  EXPECT_FALSE(f.surface->reset_period());
  EXPECT_EQ(f.surface->panel_period().preset, ipc::Period::this_month);
}

TEST(DesktopSurface, HeightReportsBelowHalfAPixelAreIgnored) {
  Fixture f;
  f.surface->panel_report_height(600.4);
  EXPECT_EQ(f.surface->placement().height, 600);
  f.surface->panel_report_height(600.6);
  EXPECT_EQ(f.surface->placement().height, 600.6);
  for (double bad : {0.0, -3.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    f.surface->panel_report_height(bad);
    EXPECT_EQ(f.surface->placement().height, 600.6);
  }
}

TEST(DesktopSurface, ClosingThePanelWindowShowsTheHintOnceAndOnlyInWindowMode) {
  for (auto setting : {settings::PanelModeSetting::popover, settings::PanelModeSetting::window}) {
    NoShell shell;
    runtime::Runtime runtime;
    bool hint_shown = false;
    std::vector<bool> notified;
    DesktopSurface::Options options;
    options.panel_mode_setting = setting;
    options.hooks.take_close_hint = [&] { return !std::exchange(hint_shown, true); };
    options.hooks.notify_close_hint = [&](bool active) { notified.push_back(active); };
    options.hooks.hotkey = [](std::string_view) {
      ipc::HotkeyState state;
      state.status = ipc::HotkeyStatus::rejected;
      return state;
    };
    auto surface = DesktopSurface::create(std::move(options), shell, runtime);
    surface->apply_launch_args({"tavo"}, false);
    surface->close_with_hint();
    EXPECT_FALSE(surface->panel_state().visible);
    surface->apply_launch_args({"tavo"}, false);
    surface->close_with_hint();
    if (setting == settings::PanelModeSetting::popover) {
      EXPECT_TRUE(notified.empty());
    } else {
      EXPECT_EQ(notified, std::vector<bool>{false}) << "once, without the rejected shortcut";
    }
  }
}

TEST(DesktopSurface, EachSnapshotReadIsHandedOnOnceAsKeptAndWakesTheTickOnlyWhenItsStartsChange) {
  Fixture f;
  std::vector<std::shared_ptr<const ipc::AppSnapshot>> tray, small;
  std::vector<std::string> order;
  int wakes = 0;
  f.surface->on_snapshot_applied([&](std::shared_ptr<const ipc::AppSnapshot> s) {
    tray.push_back(std::move(s));
    order.push_back("tray");
  });
  f.surface->on_snapshot_applied([&](std::shared_ptr<const ipc::AppSnapshot> s) {
    small.push_back(std::move(s));
    order.push_back("small");
  });
  f.surface->on_tick_keys_changed([&] {
    ++wakes;
    order.push_back("tick");
  });

  struct Case {
    const char* name;
    std::function<void(ipc::AppSnapshot&)> change;
    bool wakes;
  };
  const Case cases[] = {
      {"a timer starts", [](auto& s) { s.timers.push_back(timer("e1", "p1", 1000)); }, true},
      {"a newer snapshot, the same starts", [](auto&) {}, false},
      {"other fields change, the starts stay", [](auto& s) { s.timers[0].project_name = "Site"; }, false},
      {"a second timer starts", [](auto& s) { s.timers.push_back(timer("e2", "p2", 2000)); }, true},
      {"a running part of today starts",
       [](auto& s) {
         tavo_core::calc::earnings::RunningPart part;
         part.entry_id = "e0";
         part.started_at = *tavo_core::Instant::from_unix_millis(3000);
         s.today.running.push_back(part);
       }, true},
      {"a timer's start moves", [](auto& s) { s.timers[0].started_at = *tavo_core::Instant::from_unix_millis(1500); },
       true},
      {"a timer stops", [](auto& s) { s.timers.pop_back(); }, true},
  };
  ipc::AppSnapshot next;
  int expected_wakes = 0;
  std::size_t applied = 0;
  for (const auto& c : cases) {
    ++next.revision;
    c.change(next);
    order.clear();
    f.surface->snapshot_listener(ipc::snapshot_text(next));
    ++applied;
    if (c.wakes) ++expected_wakes;
    ASSERT_EQ(tray.size(), applied) << c.name;
    ASSERT_EQ(small.size(), applied) << c.name;
    // One reading, shared: both hold the very snapshot the surface keeps.
    EXPECT_EQ(tray.back(), f.surface->last_snapshot()) << c.name;
    EXPECT_EQ(small.back(), f.surface->last_snapshot()) << c.name;
    EXPECT_EQ(tray.back()->revision, next.revision) << c.name;
    EXPECT_EQ(wakes, expected_wakes) << c.name;
    EXPECT_EQ(order, c.wakes ? (std::vector<std::string>{"tray", "small", "tick"})
                             : (std::vector<std::string>{"tray", "small"}))
        << c.name;
  }

  f.surface->snapshot_listener("{not json");
  EXPECT_EQ(tray.size(), applied);
  EXPECT_EQ(small.size(), applied);
  EXPECT_EQ(wakes, expected_wakes);
}

TEST(DesktopSurface, ASnapshotThatDoesNotDecodeKeepsTheLastOne) {
  Fixture f;
  auto before = f.surface->last_snapshot();
  f.surface->snapshot_listener("{not json");
  EXPECT_EQ(f.surface->last_snapshot(), before);
}

}  // namespace
}  // namespace tavo_app::surface
