// The window-size memory: which report is the user's change, which is only the echo of a
// size set by the plugin, and when a change enters the remembered sizes.

#include <gtest/gtest.h>

#include <cmath>

#include "tavo_app/windows/memory.hpp"
#include "tavo_app/windows/plugin.hpp"

namespace tavo_app::window_geometry {
namespace {

DisplayIdentity monitor(std::string key, double width = 1920, double height = 1080) {
  return DisplayIdentity{std::move(key), width, height, 0, 0, 1};
}

WindowGeometry report(double width, double height, std::string key = "DP-1", double scale = 1) {
  return WindowGeometry{monitor(std::move(key)), width, height, scale};
}

// A memory that follows a baseline of 1000 x 700 on DP-1.
WindowSizeMemory tracking() {
  WindowSizeMemory m;
  m.phase = Phase::tracking;
  take_baseline(m, report(1000, 700));
  return m;
}

TEST(WindowSizeMemory, AResizeIsTheUsersChangeOnlyBeyondTheToleranceAndWithinTheMonitor) {
  struct Case {
    const char* name;
    double width;
    double height;
    PendingMark mark;
  };
  const Case cases[] = {
      {"within 2 of the baseline", 1002, 698, PendingMark::clean},
      {"3 wider", 1003, 700, PendingMark::dirty},
      {"exactly 2 wider than the monitor", 1922, 700, PendingMark::dirty},
      {"more than 2 wider than the monitor", 1922.5, 700, PendingMark::clean},
      {"more than 2 taller than the monitor", 1000, 1083, PendingMark::clean},
      {"not a number", std::nan(""), 700, PendingMark::clean},
      {"zero", 0, 700, PendingMark::clean},
  };
  for (const auto& c : cases) {
    auto m = tracking();
    observe(m, report(c.width, c.height), true);
    EXPECT_EQ(m.mark, c.mark) << c.name;
    commit_pending(m);
    EXPECT_EQ(m.saved.size(), c.mark == PendingMark::dirty ? 1u : 0u) << c.name;
  }
}

TEST(WindowSizeMemory, TheBaselineStaysWhileResizesComeAndTheLastOneIsCommitted) {
  auto m = tracking();
  observe(m, report(1200, 800), true);
  observe(m, report(1001, 701), true);  // back near the baseline: no change left
  EXPECT_EQ(m.mark, PendingMark::clean);
  observe(m, report(1300, 900), true);
  observe(m, report(1300, 900), false);  // a move changes nothing
  EXPECT_EQ(m.mark, PendingMark::dirty);
  commit_pending(m);
  ASSERT_EQ(m.saved.count("DP-1"), 1u);
  EXPECT_EQ(m.saved["DP-1"], (SavedWindowSize{monitor("DP-1"), 1300, 900}));
}

TEST(WindowSizeMemory, AnotherMonitorCommitsUnderTheOldKeyAndStartsCleanOnTheNewOne) {
  auto m = tracking();
  observe(m, report(1200, 800), true);
  observe(m, report(900, 650, "HDMI-1"), false);
  EXPECT_EQ(m.saved.count("DP-1"), 1u);
  EXPECT_EQ(m.saved.count("HDMI-1"), 0u);
  EXPECT_EQ(m.mark, PendingMark::clean);
  ASSERT_TRUE(m.pending);
  EXPECT_EQ(m.pending->display.key, "HDMI-1");
}

TEST(WindowSizeMemory, AnotherScaleFactorOnTheSameMonitorCommitsAndStartsOver) {
  auto m = tracking();
  observe(m, report(1200, 800), true);
  observe(m, report(600, 400, "DP-1", 2), true);
  EXPECT_EQ(m.saved.at("DP-1").width, 1200);
  EXPECT_EQ(m.mark, PendingMark::clean);
  EXPECT_EQ(m.pending->scale_factor, 2);
}

TEST(WindowSizeMemory, CommittingTwiceStoresOnce) {
  auto m = tracking();
  observe(m, report(1200, 800), true);
  commit_pending(m);
  m.saved.clear();
  commit_pending(m);
  EXPECT_TRUE(m.saved.empty());
}

TEST(WindowSizeMemory, ASizeSetByThePluginWaitsForItsEcho) {
  auto m = tracking();
  observe(m, report(1200, 800), true);
  EXPECT_EQ(set_pending(m, monitor("DP-1"), 1400, 900), 1u);
  EXPECT_EQ(m.saved.at("DP-1").width, 1200);  // the user's change went in first
  EXPECT_EQ(m.phase, Phase::awaiting_echo);
  EXPECT_EQ(m.mark, PendingMark::none);

  observe(m, report(1403, 900), true);  // 3 away: not the echo
  EXPECT_EQ(m.phase, Phase::awaiting_echo);
  observe(m, report(1400, 900, "HDMI-1"), true);  // another monitor: not the echo
  EXPECT_EQ(m.phase, Phase::awaiting_echo);
  observe(m, report(1401.5, 898.5, "DP-1", 2), true);  // the scale is not compared
  EXPECT_EQ(m.phase, Phase::tracking);
  EXPECT_EQ(m.mark, PendingMark::clean);
  EXPECT_EQ(m.pending->width, 1401.5);
  EXPECT_EQ(m.saved.at("DP-1").width, 1200);  // the echo itself is no change
}

TEST(WindowSizeMemory, ReportsBeforeTheBaselineAreIgnoredAndAnnouncementsKeepThatPhase) {
  WindowSizeMemory m;
  observe(m, report(1200, 800), true);
  EXPECT_FALSE(m.pending);
  set_pending(m, monitor("DP-1"), 1000, 700);
  EXPECT_EQ(m.phase, Phase::awaiting_baseline);
  EXPECT_EQ(m.change_counter, 1u);
  ASSERT_TRUE(m.expected);
  EXPECT_EQ(m.expected->width, 1000);
}

TEST(WindowSizeMemory, TrackingWithoutAPendingGeometryTakesTheReportAsTheBaseline) {
  WindowSizeMemory m;
  m.phase = Phase::tracking;
  observe(m, report(1200, 800), true);
  EXPECT_EQ(m.mark, PendingMark::clean);
  ASSERT_TRUE(m.pending);
  EXPECT_EQ(m.pending->width, 1200);
}

// Centring a window of a logical outer size: the frame leaves the inner size, the position is
// the frame's corner in physical pixels, the minimum never exceeds what the size leaves.
TEST(CentredPlacement, TheOuterSizeIsCentredAndTheFrameComesOffTheInnerSize) {
  struct Case {
    const char* name;
    DisplayIdentity display;
    double width;
    double height;
    tavo_shell::Size minimum;
    LogicalSize frame;
    CentredPlacement placed;
  };
  const Case cases[] = {
      {"no frame, the whole display", {"A", 1280, 1024, 0, 0, 1}, 1280, 1024, {940, 600}, {0, 0},
       {{940, 600}, {0, 0}, {1280, 1024}}},
      {"a frame of 10 x 37", {"A", 1920, 1080, 0, 0, 1}, 1200, 800, {940, 600}, {10, 37},
       {{940, 600}, {360, 140}, {1190, 763}}},
      {"scale 2 at 1920, -200", {"B", 1280, 720, 1920, -200, 2}, 1000, 700, {940, 600}, {0, 20},
       {{940, 600}, {2200, -180}, {2000, 1360}}},
      {"a size below the minimum and the frame", {"A", 800, 600, 0, 0, 1}, 800, 600, {940, 600}, {4, 30},
       {{796, 570}, {0, 0}, {796, 570}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(centred_placement(c.display, c.width, c.height, c.minimum, c.frame), c.placed) << c.name;
  }
}

}  // namespace
}  // namespace tavo_app::window_geometry
