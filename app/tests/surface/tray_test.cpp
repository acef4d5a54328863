#include "tavo_app/tray/tray.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "tavo_app/snapshot/parts.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/time.hpp"
#include "tray/window.hpp"

namespace tavo_app::surface::tray {
namespace {

using tavo_core::Instant;
using tavo_core::log::Level;
using tavo_testing::utc;

const Instant kTrayNow = utc(2026, 3, 4, 10, 0);

class FakeHost final : public TrayHost {
 public:
  std::shared_ptr<const ipc::AppSnapshot> kept_snapshot() const override { return snapshot; }
  void set_panel_title(const std::string& title) override { titles.push_back(title); }
  void set_tray_available(bool available) override { availability.push_back(available); }
  tavo_core::Result<void, std::string> post_to_main(std::function<void()> work) override {
    if (refuse) return tavo_core::err(std::string("the shell is not running"));
    queued.push_back(std::move(work));
    return {};
  }
  void post_after(std::chrono::milliseconds delay, std::function<void()> work) override {
    delays.push_back(std::chrono::duration_cast<std::chrono::seconds>(delay).count());
    later.push_back(std::move(work));
  }
  void run_queued() {
    while (!queued.empty()) {
      auto work = std::move(queued.front());
      queued.pop_front();
      work();
    }
  }
  void run_later() {
    auto work = std::move(later.front());
    later.pop_front();
    work();
  }

  std::shared_ptr<const ipc::AppSnapshot> snapshot;
  std::vector<std::string> titles;
  std::vector<bool> availability;
  std::deque<std::function<void()>> queued;
  std::vector<std::int64_t> delays;
  std::deque<std::function<void()>> later;
  bool refuse = false;
};

class FakeBackend final : public TrayIconBackend {
 public:
  bool install(const TrayInstallRequest& request) override {
    ++installs;
    if (accept_after > 0) {
      --accept_after;
      return false;
    }
    menus.push_back(request.items);
    looks.push_back(request.look);
    last_size = size;
    return true;
  }
  bool set_menu(const std::vector<TrayMenuItem>& items) override {
    if (fail_menu) return false;
    menus.push_back(items);
    return true;
  }
  void update_items_in_place(const std::vector<TrayMenuItem>&, const std::vector<TrayMenuItem>& next) override {
    in_place.push_back(next);
  }
  void sync_check_items(const std::vector<TrayMenuItem>& items) override { synced.push_back(items); }
  void set_icon(const TrayIconLook& look) override {
    looks.push_back(look);
    last_size = size;
  }
  void set_tooltip(const std::string& text) override { tooltips.push_back(text); }
  void set_label(const std::string& text) override { labels.push_back(text); }
  std::uint32_t icon_size() const override { return size; }
  std::uint32_t last_icon_size() const override { return last_size; }
  void remove() override { ++removals; }

  int accept_after = 0;
  bool fail_menu = false;
  int installs = 0;
  int removals = 0;
  std::uint32_t size = 16;
  std::uint32_t last_size = 0;
  std::vector<std::vector<TrayMenuItem>> menus;
  std::vector<std::vector<TrayMenuItem>> in_place;
  std::vector<std::vector<TrayMenuItem>> synced;
  std::vector<TrayIconLook> looks;
  std::vector<std::string> tooltips;
  std::vector<std::string> labels;
};

class FakeTargets final : public TrayActionTargets {
 public:
  void dispatch_panel(const PanelEvent& event) override {
    calls.push_back("panel " + std::to_string(static_cast<int>(event.kind)) + " " +
                    std::to_string(static_cast<int>(event.reason)) + " " +
                    std::to_string(static_cast<int>(event.hide_reason)));
  }
  void open_overlay(ipc::PanelOverlay kind) override { calls.push_back("overlay " + std::to_string(static_cast<int>(kind))); }
  void stop_timer(std::string id) override { calls.push_back("stop " + id); }
  void stop_all_timers() override { calls.push_back("stop all"); }
  void start_timer(ipc::StartTimerRequest request) override {
    calls.push_back("start " + request.project_id + " " + std::to_string(static_cast<int>(request.mode)) + " " +
                    std::to_string(request.backdate_to_untracked) + " " + std::to_string(static_cast<int>(request.source)));
  }
  void open_reports_window() override { calls.push_back("reports"); }
  void open_settings_window() override { calls.push_back("settings"); }
  void quit_app() override { calls.push_back("quit"); }
  void toggle_mini_timer() override { calls.push_back("mini"); }
  std::vector<std::string> calls;
};

ipc::RunningTimer task_timer(std::string id, Instant started, std::optional<std::string> color = std::nullopt) {
  ipc::RunningTimer t;
  t.entry_id = std::move(id);
  t.started_at = started;
  t.description = "Task";
  t.client_color = std::move(color);
  return t;
}

struct TrayFixture : ::testing::Test {
  TrayFixture() {
    auto s = std::make_shared<ipc::AppSnapshot>(snapshot::placeholder_snapshot());
    s->settings.language = "en";
    host->snapshot = s;
    tray = Tray::create(host, backend, targets, [this] { return now; }, [this] { return light; });
  }
  void with(const std::function<void(ipc::AppSnapshot&)>& change) {
    auto s = std::make_shared<ipc::AppSnapshot>(*host->snapshot);
    change(*s);
    host->snapshot = s;
  }

  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
  std::shared_ptr<FakeTargets> targets = std::make_shared<FakeTargets>();
  Instant now = kTrayNow;
  bool light = false;
  std::shared_ptr<Tray> tray;
};

TEST_F(TrayFixture, RefreshesBeforeTheRegistrationOnlyTitleThePanel) {
  tavo_core::log::Capture log;
  tray->refresh_tray();
  EXPECT_EQ(host->titles.size(), 1u);
  EXPECT_TRUE(backend->menus.empty());
  EXPECT_TRUE(backend->looks.empty());
  EXPECT_TRUE(log.records().empty());
}

TEST_F(TrayFixture, AnElapsedMinuteUpdatesTextsInPlaceAndAStartRebuildsTheMenu) {
  with([](auto& s) { s.timers = {task_timer("e1", *kTrayNow.plus_seconds(-60))}; });
  ASSERT_TRUE(tray->install_tray());
  EXPECT_TRUE(tray->registered());
  EXPECT_EQ(host->availability, std::vector<bool>{true});
  ASSERT_EQ(backend->menus.size(), 1u);

  tavo_core::log::Capture log;
  now = *kTrayNow.plus_seconds(60);
  tray->refresh_tray();
  EXPECT_TRUE(log.contains(Level::debug, kLogTarget, "tray: menu texts updated in place"));
  EXPECT_EQ(backend->menus.size(), 1u);
  ASSERT_EQ(backend->in_place.size(), 1u);
  EXPECT_EQ(backend->in_place[0][2].text, "■ Stop – Task · 00:02");
  EXPECT_EQ(backend->looks.size(), 1u);  // the same picture

  // Unchanged: nothing touches the menu.
  tray->refresh_tray();
  EXPECT_EQ(backend->in_place.size(), 1u);
  EXPECT_EQ(backend->menus.size(), 1u);

  // A second timer: the structure changes, the picture becomes Multi with two dots.
  with([](auto& s) { s.timers.push_back(task_timer("e2", kTrayNow, "#4fb6c9")); });
  tray->refresh_tray();
  EXPECT_TRUE(log.contains(Level::debug, kLogTarget, "tray: menu rebuilt ("));
  EXPECT_TRUE(log.contains(Level::debug, kLogTarget, "tray: icon Multi (2 dot(s))"));
  EXPECT_EQ(backend->menus.size(), 2u);
  ASSERT_EQ(backend->looks.size(), 2u);
  EXPECT_EQ(backend->looks[1], (TrayIconLook{{0xFF49B9E9, 0xFFC9B64F}, false, TrayIconKind::Multi}));
  ASSERT_FALSE(backend->tooltips.empty());
  EXPECT_EQ(backend->tooltips.back(), "Tavo · 2 timers · 00:02");
}

TEST_F(TrayFixture, AStartWhileNothingRanRebuildsAndShowsTheRunningGlyph) {
  ASSERT_TRUE(tray->install_tray());
  EXPECT_EQ(backend->looks.back().kind, TrayIconKind::Idle);
  with([](auto& s) { s.timers = {task_timer("e1", kTrayNow)}; });
  tray->refresh_tray();
  EXPECT_EQ(backend->menus.size(), 2u);
  EXPECT_EQ(backend->looks.back(), (TrayIconLook{{}, false, TrayIconKind::Running}));
  // The theme and the picture size also make the picture again.
  light = true;
  tray->refresh_tray();
  EXPECT_EQ(backend->looks.size(), 3u);
  backend->size = 24;
  tray->refresh_tray();
  EXPECT_EQ(backend->looks.size(), 4u);
  tray->refresh_tray();
  EXPECT_EQ(backend->looks.size(), 4u);
}

TEST_F(TrayFixture, AFailedMenuBuildLeavesTheNextRefreshRebuilding) {
  ASSERT_TRUE(tray->install_tray());
  with([](auto& s) { s.timers = {task_timer("e1", kTrayNow)}; });
  backend->fail_menu = true;
  tray->refresh_tray();
  EXPECT_EQ(backend->menus.size(), 1u);
  EXPECT_TRUE(backend->in_place.empty());
  backend->fail_menu = false;
  tavo_core::log::Capture log;
  tray->refresh_tray();
  EXPECT_TRUE(log.contains(Level::debug, kLogTarget, "tray: menu rebuilt ("));
  ASSERT_EQ(backend->menus.size(), 2u);
  EXPECT_EQ(backend->menus[1][2].id, "stop:e1");
}

TEST_F(TrayFixture, ARefusedRegistrationFallsBackOnceAndRetriesOnItsSchedule) {
  backend->accept_after = 4;  // attempts 0 to 3 refused, the fourth retry taken
  tavo_core::log::Capture log;
  EXPECT_FALSE(tray->install_tray());
  EXPECT_EQ(host->availability, std::vector<bool>{false});
  EXPECT_TRUE(log.contains(Level::warn, kLogTarget, "Windows tray not registered — window behaviour; retry 1 in 2s"));
  for (int i = 0; i < 3; ++i) host->run_later();
  EXPECT_EQ(host->delays, (std::vector<std::int64_t>{2, 5, 10, 30}));
  EXPECT_EQ(host->availability, std::vector<bool>{false});  // reported once
  EXPECT_FALSE(tray->registered());
  host->run_later();
  EXPECT_TRUE(tray->registered());
  EXPECT_TRUE(log.contains(Level::info, kLogTarget, "Windows tray registered on retry 4"));
  EXPECT_EQ(host->availability, (std::vector<bool>{false, true}));
  EXPECT_TRUE(host->later.empty());
}

TEST_F(TrayFixture, TheDelaysStayAtAMinuteAndTheThirdRetryIsLoggedAsSuch) {
  backend->accept_after = 3;
  tavo_core::log::Capture log;
  EXPECT_FALSE(tray->install_tray());
  host->run_later();
  host->run_later();
  host->run_later();
  EXPECT_TRUE(log.contains(Level::info, kLogTarget, "Windows tray registered on retry 3"));

  auto refusing = std::make_shared<FakeBackend>();
  refusing->accept_after = 100;
  auto stubborn = Tray::create(host, refusing, targets, [] { return kTrayNow; }, [] { return false; });
  host->delays.clear();
  host->later.clear();
  stubborn->install_tray();
  for (int i = 0; i < 6; ++i) host->run_later();
  EXPECT_EQ(host->delays, (std::vector<std::int64_t>{2, 5, 10, 30, 60, 60, 60}));
}

TEST_F(TrayFixture, NoRetryRunsAfterTheTeardown) {
  backend->accept_after = 1;
  EXPECT_FALSE(tray->install_tray());
  tray->teardown_tray();
  EXPECT_EQ(backend->removals, 1);
  host->run_later();
  EXPECT_EQ(backend->installs, 1);
  EXPECT_FALSE(tray->registered());
}

TEST_F(TrayFixture, AfterTheTeardownRefreshesTouchNothing) {
  ASSERT_TRUE(tray->install_tray());
  tray->teardown_tray();
  EXPECT_FALSE(tray->registered());
  with([](auto& s) { s.timers = {task_timer("e1", kTrayNow)}; });
  tray->refresh_tray();
  EXPECT_EQ(backend->menus.size(), 1u);
}

TEST_F(TrayFixture, ScheduledRefreshesRunOnTheMainThreadAndARefusalIsLogged) {
  ASSERT_TRUE(tray->install_tray());
  with([](auto& s) { s.timers = {task_timer("e1", kTrayNow)}; });
  tray->schedule_refresh();
  EXPECT_EQ(backend->menus.size(), 1u);
  host->run_queued();
  EXPECT_EQ(backend->menus.size(), 2u);
  host->refuse = true;
  tavo_core::log::Capture log;
  tray->schedule_refresh();
  EXPECT_TRUE(log.contains(Level::debug, kLogTarget, "tray update not scheduled: the shell is not running"));
}

TEST_F(TrayFixture, ChosenItemsAreLoggedAndCarriedOutAndCheckItemsGetTheirMarksBack) {
  ASSERT_TRUE(tray->install_tray());
  tavo_core::log::Capture log;
  tray->on_menu_item("today");
  tray->on_menu_item("p:");
  EXPECT_TRUE(targets->calls.empty());
  EXPECT_TRUE(log.records().empty());

  tray->on_menu_item("m:p1");
  EXPECT_TRUE(log.contains(Level::info, kLogTarget, "tray menu: Start { project_id: \"p1\", mode: Replace, backdate: false }"));
  tray->on_menu_item("mini-timer");
  tray->on_menu_item("open");
  EXPECT_EQ(host->queued.size(), 2u);  // one resync per check item
  host->run_queued();
  ASSERT_EQ(backend->synced.size(), 2u);
  EXPECT_EQ(backend->synced[0], backend->menus[0]);
  EXPECT_EQ(targets->calls, (std::vector<std::string>{"start p1 0 0 4", "mini", "panel 3 3 10"}));
}

TEST(TrayActions, EachActionReachesItsTarget) {
  struct Case {
    std::string id;
    std::vector<std::string> calls;
  };
  // Panel events print as kind, show reason and hide reason (Toggle 3, Ensure 2, Hide 5;
  // Menu 3; openReports 5, openSettings 4, quit 7, other 10).
  const std::vector<Case> cases = {
      {"open", {"panel 3 3 10"}},
      {"more-running", {"panel 2 3 10"}},
      {"stop:e1", {"stop e1"}},
      {"stop-all", {"stop all"}},
      {"s0:p1", {"start p1 0 1 4"}},
      {"p:p2", {"start p2 1 0 4"}},
      {"meetings", {"overlay 1"}},
      {"entry", {"overlay 0"}},
      {"reports", {"panel 5 3 5", "reports"}},
      {"settings", {"panel 5 3 4", "settings"}},
      {"quit", {"panel 5 3 7", "quit"}},
      {"mini-timer", {"mini"}},
  };
  for (const auto& c : cases) {
    FakeTargets targets;
    perform_action(*parse_menu_id(c.id), targets);
    EXPECT_EQ(targets.calls, c.calls) << c.id;
  }
}

TEST(TrayIconSize, SixteenPixelsAtNinetySixDotsPerInchScaledAndLimited) {
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
      {96, 16}, {120, 20}, {144, 24}, {168, 28}, {192, 32}, {288, 48}, {384, 64}, {768, 64}, {72, 16}, {0, 16}, {99, 17}};
  for (const auto& [dpi, side] : cases) EXPECT_EQ(win::icon_size_for_dpi(dpi), side) << dpi;
}

}  // namespace
}  // namespace tavo_app::surface::tray
