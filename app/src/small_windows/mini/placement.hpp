#pragma once
// The pill's own placement arithmetic beside the shared one of the small windows: where a drag
// puts the window, and how a dropped pill snaps into its work area. Pure, for tests without a
// display; physical pixels unless said otherwise.

#include <optional>
#include <span>

#include "small_windows/placement.hpp"

namespace tavo_app::surface::mini {

using windows::placement::MonitorRect;
using windows::placement::Point;
using windows::placement::Rect;
using windows::placement::Resolved;

// A drag of the pill: where the press landed in the page (logical) or the pointer's offset
// from the window (physical).
struct MiniDrag {
  std::optional<Point> press;
  std::optional<Point> grab;
};

// The window's position for the pointer during a drag; none for a pointer at exactly (0, 0)
// or a drag without either anchor. With a press, the scale is that of the pointer's monitor
// (else the fallback).
std::optional<Point> drag_target(Point cursor, const MiniDrag& drag, double fallback_scale,
                                 std::span<const MonitorRect> monitors);

// The monitor's work area and its scale factor (0 or less counts as 1).
struct WorkArea {
  Rect area;
  double scale = 1;
};

// The new rectangle (physical pixels) for a requested content width (logical, 32 to 320):
// anchored at the edge nearest the area's centre, kept inside, snapped 8 px from close edges.
Rect mini_resize_placement(const Rect& window, double requested_width, const WorkArea& work_area);

// The pill dropped at `rect` snapped into the monitor's work area: the reported width (logical)
// and the collapsed height, the edge nearest the area's centre kept, 8 logical pixels from an
// edge it came closer to than 16.
Rect snap_rect(const Rect& rect, double reported_width, const MonitorRect& monitor);

}  // namespace tavo_app::surface::mini
