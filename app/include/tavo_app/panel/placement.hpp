#pragma once
// Where the panel drops from and where it sits: the anchor of an opening (the tray icon, the
// mini timer, a remembered point), the side of a monitor that holds its panel or taskbar, and
// the popover's rectangle next to the anchor inside the work area. Pure functions over
// physical pixels; any thread.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "tavo_app/surface/rect.hpp"
#include "tavo_app/surface/rows.hpp"

namespace tavo_app::surface::panel {

// The panel is this wide in logical pixels in every placement.
inline constexpr double kPanelWidth = 380;
inline constexpr double kPanelInitialHeight = 600;

enum class ScreenEdge : std::uint8_t { top, bottom, left, right };

using surface::Rect;

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Where an opening drops from.
namespace anchor {
struct Tray {  // the tray icon's rectangle
  Rect rect;
  bool operator==(const Tray&) const = default;
};
struct At {  // a remembered pointer position
  Point point;
  bool operator==(const At&) const = default;
};
struct None {
  bool operator==(const None&) const = default;
};
struct Mini {  // the mini timer window
  Rect rect;
  bool operator==(const Mini&) const = default;
};
}  // namespace anchor
using PanelAnchor = std::variant<anchor::Tray, anchor::At, anchor::None, anchor::Mini>;

// The point the monitor of an anchor is looked up at: a point itself, a rectangle's centre.
std::optional<Point> anchor_point(const PanelAnchor& anchor);

// The sides where the work area leaves a strip of at least 1 px, in the order bottom, top,
// right, left.
std::vector<ScreenEdge> taskbar_sides(const MonitorRect& monitor);
// The side with the widest strip (the later one on a tie); none without a strip.
std::optional<ScreenEdge> taskbar_edge(const MonitorRect& monitor);
std::optional<ScreenEdge> edge_for(const MonitorRect& monitor, std::optional<ScreenEdge> hint);
ScreenEdge edge_for_point(const MonitorRect& monitor, double px, double py, std::optional<ScreenEdge> hint);
ScreenEdge edge_for_rect(const MonitorRect& monitor, const Rect& rect);

struct PopoverRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ScreenEdge edge = ScreenEdge::bottom;
  friend bool operator==(const PopoverRect&, const PopoverRect&) = default;
};

// The popover of `width` × `height` logical pixels next to the anchor, kept inside the work
// area; none when the work area is empty.
std::optional<PopoverRect> popover_rect(double width, double height, const PanelAnchor& anchor,
                                        const MonitorRect& monitor, std::optional<ScreenEdge> hint);

// The physical position that centres a window mode panel of `height` logical pixels in the
// work area.
std::pair<std::int32_t, std::int32_t> window_mode_position(const MonitorRect& monitor, double height);

// Halves away from zero, limited to the 32-bit signed range; not a number gives 0.
std::int32_t round_to_i32(double value);

}  // namespace tavo_app::surface::panel
