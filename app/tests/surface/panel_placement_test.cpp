// Where the panel drops from and where it sits, from the edge cases of the placement rules.

#include <gtest/gtest.h>

#include "tavo_app/panel/placement.hpp"

namespace tavo_app::surface::panel {
namespace {

MonitorRect monitor(double width, double height, double work_x, double work_y, double work_width, double work_height,
                    double scale = 1) {
  MonitorRect m;
  m.width = width;
  m.height = height;
  m.work_x = work_x;
  m.work_y = work_y;
  m.work_width = work_width;
  m.work_height = work_height;
  m.scale = scale;
  return m;
}

const MonitorRect kBottomBar = monitor(1920, 1080, 0, 0, 1920, 1032);
const MonitorRect kLeftBar = monitor(1920, 1080, 48, 0, 1872, 1080);
const MonitorRect kNoBar = monitor(1920, 1080, 0, 0, 1920, 1080);
const MonitorRect kTopBar = monitor(1920, 1080, 0, 27, 1920, 1053);

TEST(PopoverRect, FollowsTheAnchorOnTheRightSide) {
  struct Case {
    const char* name;
    double height;
    PanelAnchor anchor;
    MonitorRect monitor;
    std::optional<ScreenEdge> hint;
    std::optional<PopoverRect> expected;
  };
  const Case cases[] = {
      {"tray at the bottom right", 600, anchor::Tray{{1800, 1040, 24, 32}}, kBottomBar, ScreenEdge::bottom,
       PopoverRect{1444, 424, 380, 600, ScreenEdge::bottom}},
      {"the same at scale 1.5", 600, anchor::Tray{{1800, 1040, 24, 32}}, monitor(1920, 1080, 0, 0, 1920, 1032, 1.5),
       ScreenEdge::bottom, PopoverRect{1254, 120, 570, 900, ScreenEdge::bottom}},
      {"height above the work area", 5000, anchor::Tray{{1800, 1040, 24, 32}}, kBottomBar, ScreenEdge::bottom,
       PopoverRect{1444, 8, 380, 1016, ScreenEdge::bottom}},
      {"tray on the left", 600, anchor::Tray{{10, 500, 28, 28}}, kLeftBar, ScreenEdge::bottom,
       PopoverRect{56, 6, 380, 600, ScreenEdge::left}},
      {"no taskbar, no anchor, hint bottom", 600, anchor::None{}, kNoBar, ScreenEdge::bottom,
       PopoverRect{1532, 472, 380, 600, ScreenEdge::bottom}},
      {"no anchor under a top bar (Linux hint)", 600, anchor::None{}, kTopBar, ScreenEdge::top,
       PopoverRect{1532, 35, 380, 600, ScreenEdge::top}},
      {"pointer under a top bar", 600, anchor::At{{1700, 10}}, kTopBar, ScreenEdge::top,
       PopoverRect{1332, 29, 380, 600, ScreenEdge::top}},
      {"mini timer at the top opens below it", 600, anchor::Mini{{1500, 40, 200, 32}}, kTopBar, ScreenEdge::top,
       PopoverRect{1320, 74, 380, 600, ScreenEdge::top}},
      {"mini timer at the bottom opens above it", 600, anchor::Mini{{1500, 980, 200, 32}}, kBottomBar, ScreenEdge::top,
       PopoverRect{1320, 378, 380, 600, ScreenEdge::bottom}},
      {"empty work area", 600, anchor::None{}, monitor(1920, 1080, 0, 0, 0, 0), ScreenEdge::top, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(popover_rect(kPanelWidth, c.height, c.anchor, c.monitor, c.hint), c.expected) << c.name;
}

TEST(MonitorEdges, TaskbarSidesAndTheirChoice) {
  EXPECT_EQ(taskbar_edge(kBottomBar), ScreenEdge::bottom);
  EXPECT_EQ(taskbar_edge(kLeftBar), ScreenEdge::left);
  EXPECT_EQ(taskbar_edge(kNoBar), std::nullopt);
  // Equal strips: the later side in the order bottom, top, right, left wins.
  EXPECT_EQ(taskbar_edge(monitor(1920, 1080, 0, 30, 1920, 1020)), ScreenEdge::top);
  EXPECT_EQ(edge_for(kNoBar, std::nullopt), ScreenEdge::bottom);
  EXPECT_EQ(edge_for(kBottomBar, ScreenEdge::top), ScreenEdge::bottom);
  EXPECT_EQ(edge_for(kNoBar, ScreenEdge::top), ScreenEdge::top);
  EXPECT_EQ(edge_for_point(kNoBar, 1900, 540, std::nullopt), ScreenEdge::right);
  EXPECT_EQ(edge_for_point(kNoBar, 960, 540, std::nullopt), ScreenEdge::bottom);
  EXPECT_EQ(edge_for_point(kTopBar, 960, 900, ScreenEdge::bottom), ScreenEdge::top);
  EXPECT_EQ(edge_for_rect(kBottomBar, Rect{1800, 1040, 24, 32}), ScreenEdge::bottom);
}

TEST(WindowMode, CentresThePanelInTheWorkArea) {
  EXPECT_EQ(window_mode_position(kBottomBar, 600), (std::pair<std::int32_t, std::int32_t>{770, 216}));
  EXPECT_EQ(window_mode_position(monitor(1920, 1080, 0, 0, 1920, 1032, 2), 400), (std::pair<std::int32_t, std::int32_t>{580, 116}));
}

TEST(AnchorPoint, IsThePointOrTheRectanglesCentre) {
  EXPECT_EQ(anchor_point(anchor::At{{3, 4}}), (Point{3, 4}));
  EXPECT_EQ(anchor_point(anchor::Tray{{10, 20, 30, 40}}), (Point{25, 40}));
  EXPECT_EQ(anchor_point(anchor::Mini{{0, 0, 2, 2}}), (Point{1, 1}));
  EXPECT_EQ(anchor_point(anchor::None{}), std::nullopt);
}

}  // namespace
}  // namespace tavo_app::surface::panel
