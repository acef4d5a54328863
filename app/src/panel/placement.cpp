#include "tavo_app/panel/placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavo_app::surface::panel {

namespace {

struct Strip {
  ScreenEdge edge;
  double gap;
  Rect band;
};

double work_right(const MonitorRect& m) { return m.work_x + m.work_width; }
double work_bottom(const MonitorRect& m) { return m.work_y + m.work_height; }

std::vector<Strip> strips(const MonitorRect& m) {
  const double bottom = (m.y + m.height) - work_bottom(m);
  const double top = m.work_y - m.y;
  const double right = (m.x + m.width) - work_right(m);
  const double left = m.work_x - m.x;
  const Strip all[] = {
      {ScreenEdge::bottom, bottom, {m.x, work_bottom(m), m.width, bottom}},
      {ScreenEdge::top, top, {m.x, m.y, m.width, top}},
      {ScreenEdge::right, right, {work_right(m), m.y, right, m.height}},
      {ScreenEdge::left, left, {m.x, m.y, left, m.height}},
  };
  std::vector<Strip> kept;
  for (const auto& s : all) {
    if (s.gap >= 1) kept.push_back(s);
  }
  return kept;
}

bool in_band(const Rect& band, double px, double py) {
  return band.x <= px && px < band.x + band.width && band.y <= py && py < band.y + band.height;
}

double edge_distance(const MonitorRect& m, ScreenEdge edge, double px, double py) {
  switch (edge) {
    case ScreenEdge::top: return std::abs(py - m.y);
    case ScreenEdge::bottom: return std::abs(m.y + m.height - py);
    case ScreenEdge::left: return std::abs(px - m.x);
    case ScreenEdge::right: return std::abs(m.x + m.width - px);
  }
  return 0;
}

// The monitor edge nearest to the point: bottom before top, either before right, and left
// only when strictly nearer.
ScreenEdge nearest_monitor_edge(const MonitorRect& m, double px, double py) {
  ScreenEdge best = ScreenEdge::bottom;
  double best_distance = edge_distance(m, ScreenEdge::bottom, px, py);
  for (ScreenEdge edge : {ScreenEdge::top, ScreenEdge::right, ScreenEdge::left}) {
    const double d = edge_distance(m, edge, px, py);
    if (d < best_distance) {
      best = edge;
      best_distance = d;
    }
  }
  return best;
}

double round_half_away(double value) { return std::round(value); }

std::uint32_t clamp_u32(double value) {
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::int32_t round_to_i32(double value) {
  if (std::isnan(value)) return 0;
  const double r = round_half_away(value);
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

std::optional<Point> anchor_point(const PanelAnchor& anchor) {
  if (const auto* at = std::get_if<anchor::At>(&anchor)) return at->point;
  if (const auto* tray = std::get_if<anchor::Tray>(&anchor)) {
    return Point{tray->rect.x + tray->rect.width / 2, tray->rect.y + tray->rect.height / 2};
  }
  if (const auto* mini = std::get_if<anchor::Mini>(&anchor)) {
    return Point{mini->rect.x + mini->rect.width / 2, mini->rect.y + mini->rect.height / 2};
  }
  return std::nullopt;
}

std::vector<ScreenEdge> taskbar_sides(const MonitorRect& monitor) {
  std::vector<ScreenEdge> sides;
  for (const auto& s : strips(monitor)) sides.push_back(s.edge);
  return sides;
}

std::optional<ScreenEdge> taskbar_edge(const MonitorRect& monitor) {
  std::optional<Strip> best;
  for (const auto& s : strips(monitor)) {
    if (!best || s.gap >= best->gap) best = s;
  }
  if (!best) return std::nullopt;
  return best->edge;
}

std::optional<ScreenEdge> edge_for(const MonitorRect& monitor, std::optional<ScreenEdge> hint) {
  const auto sides = taskbar_sides(monitor);
  if (hint && std::find(sides.begin(), sides.end(), *hint) != sides.end()) return hint;
  if (auto edge = taskbar_edge(monitor)) return edge;
  if (hint) return hint;
  return ScreenEdge::bottom;
}

ScreenEdge edge_for_point(const MonitorRect& monitor, double px, double py, std::optional<ScreenEdge> hint) {
  const auto kept = strips(monitor);
  for (const auto& s : kept) {
    if (in_band(s.band, px, py)) return s.edge;
  }
  if (!kept.empty()) {
    ScreenEdge best = kept.front().edge;
    double best_distance = edge_distance(monitor, best, px, py);
    for (const auto& s : kept) {
      const double d = edge_distance(monitor, s.edge, px, py);
      if (d < best_distance) {
        best = s.edge;
        best_distance = d;
      }
    }
    return best;
  }
  if (hint) return *hint;
  return nearest_monitor_edge(monitor, px, py);
}

ScreenEdge edge_for_rect(const MonitorRect& monitor, const Rect& rect) {
  const double cx = rect.x + rect.width / 2;
  const double cy = rect.y + rect.height / 2;
  for (const auto& s : strips(monitor)) {
    if (in_band(s.band, cx, cy)) return s.edge;
  }
  if (auto edge = taskbar_edge(monitor)) return *edge;
  return nearest_monitor_edge(monitor, cx, cy);
}

std::optional<PopoverRect> popover_rect(double width, double height, const PanelAnchor& anchor,
                                        const MonitorRect& monitor, std::optional<ScreenEdge> hint) {
  const MonitorRect& m = monitor;
  if (!(m.work_width > 0) || !(m.work_height > 0)) return std::nullopt;
  const double s = m.scale > 0 ? m.scale : 1;
  const double margin = 8 * s;
  const double inset = 6 * s;
  const double W = round_half_away(width * s);
  const double H = round_half_away(std::min(round_half_away(height * s), std::max(m.work_height - 2 * margin, 1.0)));
  const double right = work_right(m);
  const double bottom = work_bottom(m);

  double x = 0;
  double y = 0;
  double inset_x = 0;
  double inset_y = 0;
  ScreenEdge edge = ScreenEdge::bottom;
  auto along_x = [&] { inset_x = inset; };
  auto along_y = [&] { inset_y = inset; };

  const auto* tray = std::get_if<anchor::Tray>(&anchor);
  if (tray && tray->rect.width > 0 && tray->rect.height > 0) {
    const Rect& r = tray->rect;
    edge = edge_for_rect(m, r);
    switch (edge) {
      case ScreenEdge::top: x = r.x + r.width - W; y = std::max(m.work_y, r.y + r.height) + margin; along_x(); break;
      case ScreenEdge::bottom: x = r.x + r.width - W; y = std::min(bottom, r.y) - H - margin; along_x(); break;
      case ScreenEdge::left: x = std::max(m.work_x, r.x + r.width) + margin; y = r.y + r.height - H; along_y(); break;
      case ScreenEdge::right: x = std::min(right, r.x) - W - margin; y = r.y + r.height - H; along_y(); break;
    }
  } else if (const auto* at = std::get_if<anchor::At>(&anchor)) {
    const double px = at->point.x;
    const double py = at->point.y;
    edge = edge_for_point(m, px, py, hint);
    switch (edge) {
      case ScreenEdge::top: x = px + 12 * s - W; y = m.work_y + 2 * s; along_x(); break;
      case ScreenEdge::bottom: x = px + 12 * s - W; y = bottom - H - 2 * s; along_x(); break;
      case ScreenEdge::left: x = m.work_x + 2 * s; y = py + 12 * s - H; along_y(); break;
      case ScreenEdge::right: x = right - W - 2 * s; y = py + 12 * s - H; along_y(); break;
    }
  } else if (const auto* mini = std::get_if<anchor::Mini>(&anchor)) {
    const Rect& r = mini->rect;
    x = r.x + r.width - W;
    along_x();
    if (r.y + r.height + 2 * s + H <= bottom) {
      edge = ScreenEdge::top;
      y = r.y + r.height + 2 * s;
    } else {
      edge = ScreenEdge::bottom;
      y = r.y - 2 * s - H;
    }
  } else {
    // No anchor, or a tray rectangle without a size.
    edge = *edge_for(m, hint);
    switch (edge) {
      case ScreenEdge::top: x = right - W - margin; y = m.work_y + margin; along_x(); break;
      case ScreenEdge::bottom: x = right - W - margin; y = bottom - H - margin; along_x(); break;
      case ScreenEdge::left: x = m.work_x + margin; y = bottom - H - margin; along_y(); break;
      case ScreenEdge::right: x = right - W - margin; y = bottom - H - margin; along_y(); break;
    }
  }

  // Inside the work area with the insets; a window larger than the room keeps the lower bound.
  const double X = std::max(std::min(x, right - W - inset_x), m.work_x + inset_x);
  const double Y = std::max(std::min(y, bottom - H - inset_y), m.work_y + inset_y);
  return PopoverRect{round_to_i32(X), round_to_i32(Y), clamp_u32(W), clamp_u32(H), edge};
}

std::pair<std::int32_t, std::int32_t> window_mode_position(const MonitorRect& monitor, double height) {
  const double x = monitor.work_x + (monitor.work_width - kPanelWidth * monitor.scale) / 2;
  const double y = monitor.work_y + (monitor.work_height - height * monitor.scale) / 2;
  return {round_to_i32(x), round_to_i32(y)};
}

}  // namespace tavo_app::surface::panel
