#include "surface/mini/placement.hpp"

#include "tavo_app/routines.hpp"

namespace tavo_app::surface::mini {

std::optional<Point> drag_target(Point cursor, const MiniDrag& drag, double fallback_scale,
                                 std::span<const MonitorRect> monitors) {
  if (cursor.x == 0 && cursor.y == 0) return std::nullopt;
  if (drag.press) {
    double s = fallback_scale > 0 ? fallback_scale : 1;
    if (auto m = windows::placement::monitor_containing(monitors, cursor); m && m->scale > 0) s = m->scale;
    return Point{cursor.x - drag.press->x * s, cursor.y - drag.press->y * s};
  }
  if (drag.grab) return Point{cursor.x - drag.grab->x, cursor.y - drag.grab->y};
  return std::nullopt;
}

Rect snap_rect(const Rect& rect, double reported_width, const MonitorRect& m) {
  return routines::mini_resize_placement(
      rect, reported_width, routines::WorkArea{Rect{m.work_x, m.work_y, m.work_width, m.work_height}, m.scale});
}

}  // namespace tavo_app::surface::mini
