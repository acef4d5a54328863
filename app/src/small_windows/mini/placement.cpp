#include "small_windows/mini/placement.hpp"

#include <algorithm>
#include <cmath>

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

Rect mini_resize_placement(const Rect& window, double requested_width, const WorkArea& work_area) {
  const double s = work_area.scale > 0 ? work_area.scale : 1;
  const Rect& a = work_area.area;
  const double logical = std::isfinite(requested_width) ? std::clamp(requested_width, 32.0, 320.0) : 32.0;
  const double width = std::round(logical * s);
  const double height = std::round(32 * s);
  double x = window.x;
  double y = window.y;
  if (window.x + window.width / 2 > a.x + a.width / 2) x = window.x + window.width - width;
  if (window.y + window.height / 2 > a.y + a.height / 2) y = window.y + window.height - height;
  auto keep_inside = [&] {
    x = std::max(a.x, std::min(x, a.x + a.width - width));
    y = std::max(a.y, std::min(y, a.y + a.height - height));
  };
  keep_inside();
  if (x - a.x < 16 * s) {
    x = a.x + 8 * s;
  } else if (a.x + a.width - (x + width) < 16 * s) {
    x = a.x + a.width - 8 * s - width;
  }
  if (y - a.y < 16 * s) {
    y = a.y + 8 * s;
  } else if (a.y + a.height - (y + height) < 16 * s) {
    y = a.y + a.height - 8 * s - height;
  }
  x = std::round(x);
  y = std::round(y);
  keep_inside();
  return Rect{x, y, width, height};
}

Rect snap_rect(const Rect& rect, double reported_width, const MonitorRect& m) {
  return mini_resize_placement(
      rect, reported_width, WorkArea{Rect{m.work_x, m.work_y, m.work_width, m.work_height}, m.scale});
}

}  // namespace tavo_app::surface::mini
