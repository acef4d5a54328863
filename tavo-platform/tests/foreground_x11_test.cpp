#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "platform_support.hpp"
#include "tavo_core/log.hpp"
#include "tavo_platform/foreground/foreground.hpp"
#include "x_windows.hpp"

namespace tavo_platform::foreground {
namespace {

// A private X server with openbox, two programs of their own names ("editor" with a .desktop
// entry, "browser" without) and the XDG data folders the desktop entries are looked up in.
class ForegroundX11 : public testing::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (desktop_missing()) return;
    // GLib reads these once, before the first lookup; each test runs in its own process.
    const auto data_home = dir_.path() / "data";
    std::filesystem::create_directories(data_home / "applications");
    std::filesystem::create_directories(dir_.path() / "system-data");
    ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir_.path() / "system-data").c_str(), 1);
    editor_ = dir_.path() / "editor";
    browser_ = dir_.path() / "browser";
    ASSERT_TRUE(testing::install_window_program(editor_));
    ASSERT_TRUE(testing::install_window_program(browser_));
    std::ofstream(data_home / "applications" / "tavo-test-editor.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Editor\nExec=" << editor_.string()
        << "\nStartupWMClass=TavoEditor\n";
  }

  ForegroundConfig config() const {
    return {static_cast<std::uint32_t>(::getpid()), clock_, server_.display(), "x11"};
  }

  std::filesystem::path editor_;
  std::filesystem::path browser_;
  std::shared_ptr<testing::FakeWallClock> clock_ = std::make_shared<testing::FakeWallClock>(testing::at(9));
};

bool current_is(const ForegroundTracker& tracker, const std::string& bundle_id) {
  return tavo_testing::wait_until([&] {
    const auto app = tracker.current_app();
    return app && app->bundle_id == bundle_id;
  });
}

TEST_F(ForegroundX11, FollowsTheWindowInFrontWithItsProgramAndDisplayName) {
  testing::TestWindow editor(*server_.display(), editor_, "notes.txt - Editor", "tavo-editor", "TavoEditor");
  testing::TestWindow browser(*server_.display(), browser_, "News - Browser", "tavo-browser", "TavoBrowser");
  ASSERT_NE(editor.id(), 0u);
  ASSERT_NE(browser.id(), 0u);
  testing::Pager pager(*server_.display());
  ASSERT_TRUE(pager.activate(browser.id())) << pager.describe(browser.id());  // both windows taken on
  ASSERT_TRUE(pager.activate(editor.id())) << pager.describe(editor.id());

  auto tracker = start(config());
  EXPECT_EQ(tracker->availability(), ForegroundAvailability(Active{ForegroundBackendKind::X11ActiveWindow}));
  // The window in front at start is recorded without a change.
  ASSERT_TRUE(current_is(*tracker, "linux:editor"));
  EXPECT_EQ(tracker->current_app()->name, "Test Editor");

  clock_->advance_millis(40'000);
  ASSERT_TRUE(pager.activate(browser.id())) << pager.describe(browser.id());
  ASSERT_TRUE(current_is(*tracker, "linux:browser"));
  EXPECT_EQ(tracker->current_app()->name, "browser");  // no .desktop entry: the file name
  clock_->advance_millis(20'000);
  EXPECT_EQ(tracker->take_dominant(), DominantApp(App{"linux:editor", "Test Editor"}));

  ASSERT_TRUE(pager.activate(editor.id())) << pager.describe(editor.id());
  ASSERT_TRUE(current_is(*tracker, "linux:editor"));
  EXPECT_FALSE(tracker->no_app_in_front());
  EXPECT_FALSE(tracker->cached_detail("linux:editor"));
}

TEST_F(ForegroundX11, ThisApplicationsOwnWindowKeepsTheApplicationBefore) {
  testing::TestWindow editor(*server_.display(), editor_, "notes.txt", "tavo-editor", "TavoEditor");
  testing::TestWindow own(*server_.display(), browser_, "Tavo", "tavo", "Tavo", static_cast<std::uint32_t>(::getpid()));
  testing::Pager pager(*server_.display());
  ASSERT_TRUE(pager.activate(own.id())) << pager.describe(own.id());  // both windows taken on
  ASSERT_TRUE(pager.activate(editor.id())) << pager.describe(editor.id());
  auto tracker = start(config());
  ASSERT_TRUE(current_is(*tracker, "linux:editor"));

  const auto before = clock_->now();
  ASSERT_TRUE(pager.activate(own.id())) << pager.describe(own.id());
  // While the editor is in front its seen_at follows the clock; once our window took the
  // front it stays where the editor left.
  ASSERT_TRUE(tavo_testing::wait_until([&] {
    clock_->advance_millis(1000);
    const auto seen = tracker->current_app()->seen_at;
    clock_->advance_millis(1000);
    return tracker->current_app()->seen_at == seen;
  }));
  const auto left_at = tracker->current_app()->seen_at;
  EXPECT_GE(left_at, before);
  clock_->advance_millis(30'000);
  EXPECT_EQ(tracker->current_app()->bundle_id, "linux:editor");
  EXPECT_EQ(tracker->current_app()->seen_at, left_at);
  EXPECT_FALSE(tracker->no_app_in_front());
}

TEST_F(ForegroundX11, AfterStopTheTrackerIsStoppedAndStillKnowsTheLastApplication) {
  testing::TestWindow editor(*server_.display(), editor_, "notes.txt", "tavo-editor", "TavoEditor");
  testing::Pager pager(*server_.display());
  ASSERT_TRUE(pager.activate(editor.id())) << pager.describe(editor.id());
  auto tracker = start(config());
  ASSERT_TRUE(current_is(*tracker, "linux:editor"));
  tracker->stop();
  tracker->stop();
  EXPECT_EQ(tracker->availability(), ForegroundAvailability(Unavailable{UnavailableReason::Stopped, std::nullopt}));
  EXPECT_EQ(tracker->current_app()->bundle_id, "linux:editor");
}

// Counts what the watch of the window in front reports.
struct FrontReports {
  std::atomic<int> changed{0};
  std::atomic<int> ended{0};
  FrontListener listener() {
    return [this](FrontChange change) { (change == FrontChange::changed ? changed : ended).fetch_add(1); };
  }
  // Whether `action` is followed by a report of a change.
  template <class Action>
  bool reported_after(Action action) {
    const int before = changed.load();
    action();
    return tavo_testing::wait_until([&] { return changed.load() > before; });
  }
};

TEST_F(ForegroundX11, TellsWhenAnotherWindowComesToTheFrontOrTheOneInFrontChangesItsStateOrSize) {
  testing::TestWindow editor(*server_.display(), editor_, "notes.txt", "tavo-editor", "TavoEditor");
  testing::TestWindow browser(*server_.display(), browser_, "News", "tavo-browser", "TavoBrowser");
  testing::Pager pager(*server_.display());
  ASSERT_TRUE(pager.activate(browser.id())) << pager.describe(browser.id());
  ASSERT_TRUE(pager.activate(editor.id())) << pager.describe(editor.id());
  auto tracker = start(config());
  ASSERT_TRUE(current_is(*tracker, "linux:editor"));

  FrontReports reports;
  auto subscription = tracker->watch_front(reports.listener());
  ASSERT_TRUE(subscription);
  // One that ended its subscription hears nothing more.
  FrontReports gone;
  tracker->watch_front(gone.listener()).reset();
  EXPECT_TRUE(reports.reported_after([&] { ASSERT_TRUE(pager.activate(browser.id())); }));
  EXPECT_TRUE(reports.reported_after([&] {
    pager.set_fullscreen(browser.id(), true);
    ASSERT_TRUE(tavo_testing::wait_until([&] { return pager.fullscreen(browser.id()); }));
  }));
  EXPECT_TRUE(reports.reported_after([&] {
    pager.set_fullscreen(browser.id(), false);
    ASSERT_TRUE(tavo_testing::wait_until([&] { return !pager.fullscreen(browser.id()); }));
  }));
  EXPECT_TRUE(reports.reported_after([&] { pager.resize(browser.id(), 340, 260); }));
  // The window that left the front is no longer followed; the one in front again is.
  EXPECT_TRUE(reports.reported_after([&] { ASSERT_TRUE(pager.activate(editor.id())); }));
  EXPECT_TRUE(reports.reported_after([&] { pager.resize(editor.id(), 300, 200); }));
  EXPECT_EQ(reports.ended.load(), 0);

  // A second listener hears the end of the watch with the first; once ended, nothing subscribes.
  FrontReports second;
  auto other = tracker->watch_front(second.listener());
  ASSERT_TRUE(other);
  tracker->stop();
  EXPECT_EQ(reports.ended.load(), 1);
  EXPECT_EQ(second.ended.load(), 1);
  EXPECT_FALSE(tracker->watch_front(reports.listener()));
  EXPECT_EQ(gone.changed.load(), 0);
  EXPECT_EQ(gone.ended.load(), 0);
}

// The server gives a gone window's id to the next client's window: the watch follows the new
// window in front though its id is the one the tracker already held.
TEST_F(ForegroundX11, TellsOfANewWindowInFrontThatGotTheIdOfOneThatWent) {
  testing::Pager pager(*server_.display());
  auto editor = std::make_optional<testing::TestWindow>(*server_.display(), editor_, "notes.txt", "tavo-editor",
                                                        "TavoEditor");
  const xcb_window_t id = editor->id();
  ASSERT_TRUE(pager.activate(id)) << pager.describe(id);
  auto tracker = start(config());
  ASSERT_TRUE(current_is(*tracker, "linux:editor"));
  FrontReports reports;
  auto subscription = tracker->watch_front(reports.listener());
  ASSERT_TRUE(subscription);

  editor.reset();
  ASSERT_TRUE(tavo_testing::wait_until([&] { return !pager.managed(id); }));
  pager.name_in_front(id);
  testing::TestWindow player(*server_.display(), browser_, "Player", "tavo-browser", "TavoBrowser");
  if (player.id() != id) GTEST_SKIP() << "the server gave the new window another id";
  ASSERT_TRUE(tavo_testing::wait_until([&] { return pager.managed(id); }));
  int tries = 0;
  ASSERT_TRUE(tavo_testing::wait_until([&] {
    if (tries++ % 10 == 0) pager.send_activate(id);
    const auto app = tracker->current_app();
    return app && app->bundle_id == "linux:browser";
  }));
  EXPECT_TRUE(reports.reported_after([&] {
    pager.set_fullscreen(id, true);
    ASSERT_TRUE(tavo_testing::wait_until([&] { return pager.fullscreen(id); }));
  }));
}

TEST(ForegroundLost, AServerThatGoesAwayLeavesTheTrackerFailedWithItsLastApplication) {
  tavo_testing::TempDir dir;
  auto server = std::make_unique<testing::XServer>();
  if (!server->display()) GTEST_SKIP() << "Xvfb is not installed";
  if (!testing::find_program("openbox")) GTEST_SKIP() << "openbox is not installed";
  auto wm = std::make_unique<testing::WindowManager>(*server->display(), dir.path());
  ASSERT_TRUE(wm->ready());
  const auto clock = std::make_shared<testing::FakeWallClock>(testing::at(9));
  auto tracker = start({static_cast<std::uint32_t>(::getpid()), clock, server->display(), "x11"});
  ASSERT_TRUE(std::holds_alternative<Active>(tracker->availability()));
  FrontReports reports;
  auto subscription = tracker->watch_front(reports.listener());
  ASSERT_TRUE(subscription);
  wm.reset();
  server.reset();
  EXPECT_TRUE(tavo_testing::wait_until([&] {
    return tracker->availability() ==
           ForegroundAvailability(Unavailable{UnavailableReason::BackendFailed, "X11: connection lost"});
  }));
  // Those following the window in front hear that the watch ended, once.
  EXPECT_TRUE(tavo_testing::wait_until([&] { return reports.ended.load() == 1; }));
  tracker->stop();
}

TEST(ForegroundUnavailable, WithoutADisplayOnWaylandOrWithoutAWindowManager) {
  tavo_core::log::Capture log;
  const auto clock = std::make_shared<testing::FakeWallClock>(testing::at(9));
  auto no_display = start({1, clock, std::nullopt, "x11"});
  EXPECT_EQ(no_display->availability(), ForegroundAvailability(Unavailable{UnavailableReason::NoDisplay, std::nullopt}));
  EXPECT_TRUE(log.contains(tavo_core::log::Level::info, "tavo_platform::foreground",
                           "foreground tracking unavailable reason=NoDisplay"));
  EXPECT_FALSE(no_display->current_app());
  EXPECT_EQ(no_display->take_dominant(), DominantApp(Nothing{}));
  EXPECT_FALSE(no_display->watch_front([](FrontChange) {}));

  auto wayland = start({1, clock, ":0", "wayland"});
  EXPECT_EQ(std::get<Unavailable>(wayland->availability()).reason, UnavailableReason::Wayland);

  auto unreachable = start({1, clock, ":987", "x11"});
  EXPECT_EQ(std::get<Unavailable>(unreachable->availability()).reason, UnavailableReason::NoDisplay);

  testing::XServer bare;
  if (!bare.display()) GTEST_SKIP() << "Xvfb is not installed";
  auto no_wm = start({1, clock, bare.display(), "x11"});
  const auto availability = no_wm->availability();
  ASSERT_TRUE(std::holds_alternative<Unavailable>(availability)) << debug_text(availability);
  EXPECT_EQ(std::get<Unavailable>(availability).reason, UnavailableReason::NoActiveWindowSupport);
  EXPECT_EQ(std::get<Unavailable>(availability).detail, "X11: the window manager does not announce _NET_ACTIVE_WINDOW");
  EXPECT_FALSE(no_wm->watch_front([](FrontChange) {}));
}

}  // namespace
}  // namespace tavo_platform::foreground
