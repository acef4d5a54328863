// The mini timer's and the nudge card's placement arithmetic, without a display.

#include "small_windows/placement.hpp"

#include "small_windows/mini/placement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tavo_app::windows::placement {
namespace {

using state::PlacementCorner;
using surface::mini::drag_target;
using surface::mini::MiniDrag;
using surface::mini::snap_rect;

MonitorRect monitor(double x, double y, double w, double h, double scale = 1, std::optional<std::string> name = "M") {
  return MonitorRect{std::move(name), x, y, w, h, x, y, w, h, scale};
}

MonitorRect with_work(MonitorRect m, double wx, double wy, double ww, double wh) {
  m.work_x = wx;
  m.work_y = wy;
  m.work_width = ww;
  m.work_height = wh;
  return m;
}

MiniPlacement corner(PlacementCorner c, double dx, double dy, std::optional<std::string> name = std::nullopt) {
  MiniPlacement p;
  p.corner = c;
  p.dx = dx;
  p.dy = dy;
  p.monitor = std::move(name);
  return p;
}

TEST(PillSize, ClampsTheReportAndScales) {
  struct Case {
    double width, height, scale, want_w, want_h;
  } cases[] = {
      {10, 1000, 1, 32, 480},
      {400, 40, 1.5, 480, 60},
      {120.4, 32, 1, 120, 32},
      {std::nan(""), std::numeric_limits<double>::infinity(), 1, 32, 32},
      {100, 40, 0, 100, 40},
  };
  for (const auto& c : cases) {
    const auto size = pill_size(c.width, c.height, c.scale);
    EXPECT_EQ(size.width, c.want_w) << c.width << " at " << c.scale;
    EXPECT_EQ(size.height, c.want_h) << c.height << " at " << c.scale;
  }
}

TEST(MiniPlacement, CornersOfTheWorkAreaWithTheirOffsets) {
  const auto m = with_work(monitor(1920, 0, 1920, 1080), 1920, 0, 1920, 1040);
  struct Case {
    PlacementCorner corner;
    double x, y;
    bool opens_down;
  } cases[] = {
      {PlacementCorner::top_left, 1920 + 20, 30, true},
      {PlacementCorner::top_right, 1920 + 1920 - 20 - 100, 30, true},
      {PlacementCorner::bottom_left, 1920 + 20, 1040 - 30 - 40, false},
      {PlacementCorner::bottom_right, 1920 + 1920 - 20 - 100, 1040 - 30 - 40, false},
  };
  for (const auto& c : cases) {
    const auto saved = corner(c.corner, 20, 30, "M");
    const auto placed = place_rect(Resolved{m, saved}, saved, PillSize{100, 40}, std::nullopt);
    EXPECT_EQ(placed.rect, (Rect{c.x, c.y, 100, 40})) << static_cast<int>(c.corner);
    EXPECT_EQ(placed.opens_down, c.opens_down);
  }
}

TEST(MiniPlacement, CornerOffsetsAreKeptInsideTheWorkArea) {
  const auto m = monitor(0, 0, 800, 600);
  const auto saved = corner(PlacementCorner::top_left, 5000, -300);
  const auto placed = place_rect(Resolved{m, saved}, saved, PillSize{100, 40}, std::nullopt);
  EXPECT_EQ(placed.rect, (Rect{700, 0, 100, 40}));
}

TEST(MiniPlacement, DocksInABottomPanelBesideTheNotificationArea) {
  // A 40 px panel at the bottom; nothing saved docks with dx 8.
  const auto m = with_work(monitor(0, 0, 1920, 1080), 0, 0, 1920, 1040);
  const auto resolved = resolve_placement(std::nullopt, std::vector{m}, m);
  ASSERT_TRUE(resolved);
  const auto placed = place_rect(*resolved, std::nullopt, PillSize{100, 32}, std::nullopt);
  // The anchor falls back to 200 px left of the right edge; the band is centred in the panel.
  EXPECT_EQ(placed.rect, (Rect{1920 - 200 - 8 - 100, 1040 + 4, 100, 32}));
  EXPECT_FALSE(placed.opens_down);
  const auto beside = place_rect(*resolved, std::nullopt, PillSize{100, 32}, 1500.0);
  EXPECT_EQ(beside.rect.x, 1500 - 8 - 100);
}

TEST(MiniPlacement, ATopPanelOpensDownAndASidePanelIsNeverDockedInto) {
  const auto top = with_work(monitor(0, 0, 1920, 1080), 0, 36, 1920, 1044);
  const auto docked = place_rect(Resolved{top, default_placement(top)}, std::nullopt, PillSize{100, 32}, std::nullopt);
  EXPECT_EQ(docked.rect.y, 2);
  EXPECT_TRUE(docked.opens_down);

  const auto left = with_work(monitor(0, 0, 1920, 1080), 48, 0, 1872, 1080);
  EXPECT_EQ(default_placement(left).corner, PlacementCorner::bottom_left);
  const auto placed = place_rect(Resolved{left, default_placement(left)}, std::nullopt, PillSize{100, 32}, std::nullopt);
  EXPECT_EQ(placed.rect, (Rect{48 + 8, 1080 - 8 - 32, 100, 32}));
  const auto right = with_work(monitor(0, 0, 1920, 1080), 0, 0, 1872, 1080);
  EXPECT_EQ(default_placement(right).corner, PlacementCorner::bottom_right);
}

TEST(MiniPlacement, ResolvesTheSavedMonitorElseTheDefault) {
  const auto left = monitor(0, 0, 1920, 1080, 1, "LEFT");
  const auto right = monitor(1920, 0, 1920, 1080, 1, "RIGHT");
  const std::vector monitors{left, right};
  const auto on_right = resolve_placement(corner(PlacementCorner::top_right, 8, 8, "RIGHT"), monitors, left);
  ASSERT_TRUE(on_right);
  EXPECT_EQ(on_right->monitor, right);
  const auto gone = resolve_placement(corner(PlacementCorner::top_right, 8, 8, "GONE"), monitors, left);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->monitor, left);
  EXPECT_EQ(gone->placement, default_placement(left));
  const auto nameless = resolve_placement(corner(PlacementCorner::top_left, 3, 4), monitors, right);
  ASSERT_TRUE(nameless);
  EXPECT_EQ(nameless->monitor, right);
  EXPECT_EQ(nameless->placement.dx, 3);
  EXPECT_FALSE(resolve_placement(std::nullopt, {}, std::nullopt));
}

TEST(MiniPlacement, AdoptsADropNearACornerAsThatCorner) {
  const auto m = monitor(0, 0, 1920, 1080, 1, "LEFT");
  // Dropped 10 px from the top-left corner: snapped to 8 and saved as topLeft 8, 8.
  const auto near_corner = adopt_rect(Rect{10, 10, 120, 32}, 120, m, std::nullopt);
  EXPECT_EQ(near_corner.placement.corner, PlacementCorner::top_left);
  EXPECT_EQ(near_corner.placement.dx, 8);
  EXPECT_EQ(near_corner.placement.dy, 8);
  EXPECT_EQ(near_corner.placement.monitor, "LEFT");
  ASSERT_TRUE(near_corner.snapped);
  EXPECT_EQ(*near_corner.snapped, (Rect{8, 8, 120, 32}));
  // Far from the edges in the lower right quarter: kept, measured from the bottom right.
  const auto lower_right = adopt_rect(Rect{1500, 800, 120, 32}, 120, m, std::nullopt);
  EXPECT_EQ(lower_right.placement.corner, PlacementCorner::bottom_right);
  EXPECT_EQ(lower_right.placement.dx, 1920 - 1620);
  EXPECT_EQ(lower_right.placement.dy, 1080 - 832);
}

TEST(MiniPlacement, AdoptsADropIntoTheBottomPanelAsDocked) {
  const auto m = with_work(monitor(0, 0, 1920, 1080, 1, "LEFT"), 0, 0, 1920, 1040);
  const auto docked = adopt_rect(Rect{1500, 1044, 100, 32}, 100, m, std::nullopt);
  EXPECT_TRUE(docked.placement.taskbar);
  EXPECT_EQ(docked.placement.dy, 8);
  EXPECT_EQ(docked.placement.corner, PlacementCorner::bottom_right);
  EXPECT_EQ(docked.placement.dx, 1720 - 1600);
  EXPECT_FALSE(docked.snapped);
}

TEST(MiniPlacement, SnapsADroppedPillIntoTheWorkArea) {
  // A work area of 1920 x 1040 at (0, 40) below a top panel.
  const auto m1 = with_work(monitor(0, 0, 1920, 1080), 0, 40, 1920, 1040);
  const auto m2 = with_work(monitor(0, 0, 2880, 1620, 1.5), 0, 0, 2880, 1620);
  struct Case {
    const char* name;
    Rect dropped;
    double width;
    MonitorRect monitor;
    Rect snapped;
  } cases[] = {
      {"near the top-left corner", {10, 50, 120, 32}, 120, m1, {8, 48, 120, 32}},
      {"far from every edge", {500, 400, 120, 32}, 120, m1, {500, 400, 120, 32}},
      {"right half keeps its right edge", {1500, 400, 200, 32}, 120, m1, {1580, 400, 120, 32}},
      {"bottom half keeps its bottom edge", {500, 900, 120, 48}, 120, m1, {500, 916, 120, 32}},
      {"past the right edge", {1900, 400, 120, 32}, 120, m1, {1792, 400, 120, 32}},
      {"width kept within 32..320", {500, 400, 120, 32}, 1000, m1, {500, 400, 320, 32}},
      {"not a number counts as 32", {500, 400, 120, 32}, std::nan(""), m1, {500, 400, 32, 32}},
      {"scaled: 8 logical from the edge", {5, 5, 180, 48}, 120, m2, {12, 12, 180, 48}},
  };
  for (const auto& c : cases) EXPECT_EQ(snap_rect(c.dropped, c.width, c.monitor), c.snapped) << c.name;
}

TEST(MiniDrag, FollowsThePressPointOrTheGrab) {
  const std::vector monitors{monitor(0, 0, 1920, 1080, 2)};
  EXPECT_EQ(drag_target({500, 300}, MiniDrag{Point{10, 5}, std::nullopt}, 1, monitors), (Point{480, 290}));
  EXPECT_EQ(drag_target({500, 300}, MiniDrag{std::nullopt, Point{30, 12}}, 1, monitors), (Point{470, 288}));
  // Outside every monitor the fallback scale counts.
  EXPECT_EQ(drag_target({5000, 300}, MiniDrag{Point{10, 5}, std::nullopt}, 1.5, monitors), (Point{4985, 292.5}));
  EXPECT_FALSE(drag_target({0, 0}, MiniDrag{Point{10, 5}, std::nullopt}, 1, monitors));
  EXPECT_FALSE(drag_target({500, 300}, MiniDrag{}, 1, monitors));
}

TEST(MiniDrag, AResizeInPlaceKeepsTheEdgesNearTheBorder) {
  const auto m = monitor(0, 0, 1920, 1080);
  EXPECT_EQ(resize_in_place(Rect{1700, 1000, 100, 32}, 200, 40, m), (Rect{1600, 992, 200, 40}));
  EXPECT_EQ(resize_in_place(Rect{100, 100, 100, 32}, 200, 40, m), (Rect{100, 100, 200, 40}));
}

TEST(NudgePlacement, TopRightOfTheWorkAreaAtEachScale) {
  const auto m1 = with_work(monitor(0, 0, 1920, 1080), 0, 0, 1920, 1040);
  EXPECT_EQ(nudge_rect(m1, 76, std::nullopt), (Rect{1608, 12, 300, 76}));
  const auto m15 = with_work(monitor(0, 0, 2880, 1620, 1.5), 0, 0, 2880, 1620);
  EXPECT_EQ(nudge_rect(m15, 76, std::nullopt), (Rect{2412, 18, 450, 114}));
  EXPECT_EQ(nudge_rect(m1, 50, std::nullopt)->height, 76) << "at least 76";
  EXPECT_EQ(nudge_rect(m1, 5000, std::nullopt)->height, 1040 - 24) << "capped to the work area";
  EXPECT_FALSE(nudge_rect(with_work(m1, 0, 0, 0, 1040), 76, std::nullopt));
}

TEST(NudgePlacement, StepsBelowAnOverlappingMiniTimer) {
  const auto m = with_work(monitor(0, 0, 1920, 1080), 0, 0, 1920, 1040);
  EXPECT_EQ(nudge_rect(m, 76, Rect{1600, 10, 200, 40})->y, 56);
  EXPECT_EQ(nudge_rect(m, 76, Rect{100, 10, 200, 40})->y, 12) << "no overlap";
  EXPECT_EQ(nudge_rect(m, 76, Rect{1600, 10, 0, 40})->y, 12) << "an empty rectangle";
  // Never past the bottom margin, never above the top one.
  EXPECT_EQ(nudge_rect(m, 76, Rect{1600, 0, 200, 1030})->y, 1040 - 76 - 12);
}

TEST(NudgePlacement, ChoosesTheMonitorInTheOrderOfItsRules) {
  const auto left = monitor(0, 0, 1920, 1080, 1, "LEFT");
  const auto right = monitor(1920, 0, 1920, 1080, 1, "RIGHT");
  const std::vector monitors{left, right};
  NudgeInputs in;
  in.cursor = Point{100, 100};
  in.foreground_centre = Point{2500, 500};
  in.primary = left;
  EXPECT_EQ(nudge_monitor(monitors, in), right) << "the foreground window's monitor wins over the pointer's";
  in.foreground_centre.reset();
  EXPECT_EQ(nudge_monitor(monitors, in), left) << "the pointer without a foreground window";
  in.remembered = right;
  EXPECT_EQ(nudge_monitor(monitors, in), right) << "the remembered monitor stays";
  auto moved = right;
  moved.x = 3000;
  in.remembered = moved;
  EXPECT_EQ(nudge_monitor(monitors, in), right) << "a unique name finds a moved monitor";
  const std::vector twins{monitor(0, 0, 1920, 1080, 1, "SAME"), monitor(1920, 0, 1920, 1080, 1, "SAME")};
  auto twin_moved = twins[1];
  twin_moved.width = 1000;
  in.remembered = twin_moved;
  in.foreground_centre = Point{2000, 10};
  EXPECT_EQ(nudge_monitor(twins, in), twins[1]) << "two of a name: the foreground window's";
  in = NudgeInputs{};
  in.foreground_centre = Point{-500, -500};
  in.primary = right;
  EXPECT_EQ(nudge_monitor(monitors, in), right) << "a point on no monitor goes on to the primary";
  EXPECT_EQ(nudge_monitor(monitors, NudgeInputs{}), left);
  EXPECT_FALSE(nudge_monitor({}, NudgeInputs{}));
}

TEST(Coordinates, RoundAndSaturate) {
  EXPECT_EQ(to_coordinate(1.5), 2);
  EXPECT_EQ(to_coordinate(-1.5), -2);
  EXPECT_EQ(to_coordinate(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(to_coordinate(-1e12), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(to_coordinate(std::nan("")), 0);
}

}  // namespace
}  // namespace tavo_app::windows::placement
