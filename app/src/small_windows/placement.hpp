#pragma once
// Where the mini timer and the nudge window go: pure arithmetic over monitors in physical
// pixels, so that every rule is tested without a display. The window modules feed it what the
// desktop reports and apply what it returns.

#include <optional>
#include <span>

#include "tavo_app/persisted/mini_timer_runtime.hpp"
#include "tavo_app/surface/rect.hpp"
#include "tavo_app/surface/rows.hpp"

namespace tavo_app::windows::placement {

using surface::Rect;
using state::MiniPlacement;
using surface::MonitorRect;

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// The monitor's scale factor, 1 when it is not above 0.
double scale_of(const MonitorRect& monitor);

// The first monitor whose rectangle holds the point (left and top edges included).
std::optional<MonitorRect> monitor_containing(std::span<const MonitorRect> monitors, Point point);

// The pill's size from the page's report: the width kept within 32..320 and the height within
// 32..480 logical pixels (not finite: 32), times the scale, rounded.
struct PillSize {
  double width = 0;
  double height = 0;
};
PillSize pill_size(double reported_width, double reported_height, double scale);

// 8 logical pixels from the bottom corner away from a left-hand panel.
MiniPlacement default_placement(const MonitorRect& monitor);

// A panel at the top or the bottom of the monitor at least 32 logical pixels high: its edge
// towards the free area (`edge`) and its height (`gap`).
struct Taskbar {
  bool top = false;
  double edge = 0;
  double gap = 0;
};
std::optional<Taskbar> horizontal_taskbar(const MonitorRect& monitor);

// The saved placement with its monitor: the named monitor when it is connected, the default
// monitor for a nameless one; else the default placement on the default monitor.
struct Resolved {
  MonitorRect monitor;
  MiniPlacement placement;
};
std::optional<Resolved> resolve_placement(const std::optional<MiniPlacement>& saved,
                                          std::span<const MonitorRect> monitors,
                                          const std::optional<MonitorRect>& default_monitor);

// The pill's rectangle for the resolved placement: docked beside the notification area of a
// top or bottom panel when the saved placement asks for it (or nothing is saved), else in the
// corner of the work area. `notify_left` is the notification area's left edge when known.
struct Placed {
  Rect rect;
  bool opens_down = false;
};
Placed place_rect(const Resolved& resolved, const std::optional<MiniPlacement>& saved, PillSize size,
                  std::optional<double> notify_left);

// The placement to remember for a pill the user left at `placed`: docked when its centre lies
// in a top or bottom panel (`snapped` none: the caller places it again), else snapped into the
// work area's nearest corner with its offsets (`snapped` the rectangle to apply).
struct Adopted {
  MiniPlacement placement;
  std::optional<Rect> snapped;
};
Adopted adopt_rect(const Rect& placed, double reported_width, const MonitorRect& monitor,
                   std::optional<double> notify_left);

// The pill resized in place for a report during a drag: the edges nearest the work area's
// border stay.
Rect resize_in_place(const Rect& placed, double width, double height, const MonitorRect& monitor);

// The nudge window's client rectangle in the top-right corner of the work area, 12 logical
// pixels in, 300 wide and `height` (at least 76) tall, below the visible mini timer when the
// two would overlap.
// None when the work area is empty.
std::optional<Rect> nudge_rect(const MonitorRect& monitor, double height, const std::optional<Rect>& mini);

// The monitor for the nudge: the remembered one (by name and rectangle, or by a unique name),
// else the foreground window's, the pointer's (only without a foreground window), the primary,
// the first; none for an empty list.
struct NudgeInputs {
  std::optional<MonitorRect> remembered;
  std::optional<Point> foreground_centre;
  std::optional<Point> cursor;
  std::optional<MonitorRect> primary;
};
std::optional<MonitorRect> nudge_monitor(std::span<const MonitorRect> monitors, const NudgeInputs& inputs);

// Rounded and limited to the 32-bit signed range; not a number gives 0.
int to_coordinate(double value);

}  // namespace tavo_app::windows::placement
