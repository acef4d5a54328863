#include "small_windows/placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "small_windows/mini/placement.hpp"

namespace tavo_app::windows::placement {

namespace {

constexpr double kMargin = 8;           // logical pixels between a pill and its edges
constexpr double kBand = 32;            // the smallest panel the pill docks into, and its height
constexpr double kNotifyFallback = 200;  // the notification area's width when its edge is unknown
constexpr double kNudgeWidth = 300;
constexpr double kNudgeMinHeight = 76;
constexpr double kNudgeMargin = 12;
constexpr double kNudgeGap = 6;  // below the mini timer

double two_decimals(double value) { return std::round(value * 100) / 100; }

double anchor_of(const MonitorRect& m, double s, std::optional<double> notify_left) {
  if (notify_left && *notify_left > m.x && *notify_left <= m.x + m.width) return *notify_left;
  return m.x + m.width - kNotifyFallback * s;
}

bool contains(const MonitorRect& m, Point p) { return p.x >= m.x && p.x < m.x + m.width && p.y >= m.y && p.y < m.y + m.height; }

bool same_rect(const MonitorRect& a, const MonitorRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

double scale_of(const MonitorRect& monitor) { return monitor.scale > 0 ? monitor.scale : 1; }

std::optional<MonitorRect> monitor_containing(std::span<const MonitorRect> monitors, Point point) {
  for (const auto& m : monitors) {
    if (contains(m, point)) return m;
  }
  return std::nullopt;
}

PillSize pill_size(double reported_width, double reported_height, double scale) {
  const double s = scale > 0 ? scale : 1;
  const double w = std::isfinite(reported_width) ? std::clamp(reported_width, 32.0, 320.0) : 32.0;
  const double h = std::isfinite(reported_height) ? std::clamp(reported_height, 32.0, 480.0) : 32.0;
  return PillSize{std::round(w * s), std::round(h * s)};
}

MiniPlacement default_placement(const MonitorRect& m) {
  const double left = m.work_x - m.x;
  const double top = m.work_y - m.y;
  const double right = (m.x + m.width) - (m.work_x + m.work_width);
  const double bottom = (m.y + m.height) - (m.work_y + m.work_height);
  const bool panel_left = left >= 1 && left >= top && left >= right && left >= bottom;
  MiniPlacement p;
  p.corner = panel_left ? state::PlacementCorner::bottom_left : state::PlacementCorner::bottom_right;
  p.dx = kMargin;
  p.dy = kMargin;
  return p;
}

std::optional<Taskbar> horizontal_taskbar(const MonitorRect& m) {
  const double band = kBand * scale_of(m);
  const double bottom_gap = (m.y + m.height) - (m.work_y + m.work_height);
  const double top_gap = m.work_y - m.y;
  if (bottom_gap >= band) return Taskbar{false, m.work_y + m.work_height, bottom_gap};
  if (top_gap >= band) return Taskbar{true, m.y, top_gap};
  return std::nullopt;
}

std::optional<Resolved> resolve_placement(const std::optional<MiniPlacement>& saved,
                                          std::span<const MonitorRect> monitors,
                                          const std::optional<MonitorRect>& default_monitor) {
  if (saved && saved->monitor) {
    for (const auto& m : monitors) {
      if (m.name == saved->monitor) return Resolved{m, *saved};
    }
  } else if (saved && default_monitor) {
    return Resolved{*default_monitor, *saved};
  }
  if (!default_monitor) return std::nullopt;
  return Resolved{*default_monitor, default_placement(*default_monitor)};
}

Placed place_rect(const Resolved& resolved, const std::optional<MiniPlacement>& saved, PillSize size,
                  std::optional<double> notify_left) {
  const MonitorRect& m = resolved.monitor;
  const MiniPlacement& p = resolved.placement;
  const double s = scale_of(m);
  const double W = size.width;
  const double H = size.height;
  if (!saved || saved->taskbar) {
    const double dx = saved ? std::max(0.0, saved->dx) : kMargin;
    if (const auto bar = horizontal_taskbar(m)) {
      const double anchor = anchor_of(m, s, notify_left);
      const double x = std::round(std::max(m.x, anchor - dx * s - W));
      const double band = std::round(kBand * s);
      const double t = bar->edge + (bar->gap - band) / 2;
      const double y = std::round(bar->top ? t : t + band - H);
      return Placed{Rect{x, y, W, H}, bar->top};
    }
  }
  const bool right = p.corner == state::PlacementCorner::top_right || p.corner == state::PlacementCorner::bottom_right;
  const bool top = p.corner == state::PlacementCorner::top_left || p.corner == state::PlacementCorner::top_right;
  double x = right ? m.work_x + m.work_width - p.dx * s - W : m.work_x + p.dx * s;
  double y = top ? m.work_y + p.dy * s : m.work_y + m.work_height - p.dy * s - H;
  x = std::max(std::min(std::round(x), m.work_x + m.work_width - W), m.work_x);
  y = std::max(std::min(std::round(y), m.work_y + m.work_height - H), m.work_y);
  return Placed{Rect{x, y, W, H}, top};
}

Adopted adopt_rect(const Rect& placed, double reported_width, const MonitorRect& m, std::optional<double> notify_left) {
  const double s = scale_of(m);
  const double cx = placed.x + placed.width / 2;
  const double cy = placed.y + placed.height / 2;
  if (const auto bar = horizontal_taskbar(m)) {
    const bool in_band = bar->top ? (m.y <= cy && cy <= m.y + bar->gap) : (bar->edge <= cy && cy <= bar->edge + bar->gap);
    if (in_band && m.x <= cx && cx <= m.x + m.width) {
      MiniPlacement p;
      p.monitor = m.name;
      p.taskbar = true;
      p.corner = state::PlacementCorner::bottom_right;
      p.dx = two_decimals(std::max(0.0, (anchor_of(m, s, notify_left) - (placed.x + placed.width)) / s));
      p.dy = kMargin;
      return Adopted{p, std::nullopt};
    }
  }
  const Rect area{m.work_x, m.work_y, m.work_width, m.work_height};
  const Rect snapped = surface::mini::snap_rect(placed, reported_width, m);
  const bool right = snapped.x + snapped.width / 2 > area.x + area.width / 2;
  const bool bottom = snapped.y + snapped.height / 2 > area.y + area.height / 2;
  MiniPlacement p;
  p.monitor = m.name;
  p.corner = bottom ? (right ? state::PlacementCorner::bottom_right : state::PlacementCorner::bottom_left)
                    : (right ? state::PlacementCorner::top_right : state::PlacementCorner::top_left);
  const double dx = right ? area.x + area.width - (snapped.x + snapped.width) : snapped.x - area.x;
  const double dy = bottom ? area.y + area.height - (snapped.y + snapped.height) : snapped.y - area.y;
  p.dx = two_decimals(std::max(0.0, dx / s));
  p.dy = two_decimals(std::max(0.0, dy / s));
  return Adopted{p, snapped};
}

Rect resize_in_place(const Rect& placed, double width, double height, const MonitorRect& m) {
  const PillSize size = pill_size(width, height, scale_of(m));
  Rect out{placed.x, placed.y, size.width, size.height};
  if (placed.x + placed.width / 2 > m.work_x + m.work_width / 2) out.x = placed.x + placed.width - size.width;
  if (placed.y + placed.height / 2 > m.work_y + m.work_height / 2) out.y = placed.y + placed.height - size.height;
  return out;
}

std::optional<Rect> nudge_rect(const MonitorRect& m, double height, const std::optional<Rect>& mini) {
  if (m.work_width <= 0 || m.work_height <= 0) return std::nullopt;
  const double s = scale_of(m);
  const double h_logical = std::max(height, kNudgeMinHeight);
  const double margin = kNudgeMargin * s;
  const double w = std::min(std::round(kNudgeWidth * s), std::max(m.work_width - 2 * margin, 1.0));
  const double h = std::min(std::round(h_logical * s), std::max(m.work_height - 2 * margin, 1.0));
  const double x = m.work_x + m.work_width - w - margin;
  double y = m.work_y + margin;
  if (mini && mini->width > 0 && mini->height > 0 && mini->x + mini->width > x && x + w > mini->x &&
      mini->y + mini->height > y && y + h > mini->y) {
    y = std::max(std::min(mini->y + mini->height + kNudgeGap * s, m.work_y + m.work_height - h - margin),
                 m.work_y + margin);
  }
  return Rect{x, y, w, h};
}

std::optional<MonitorRect> nudge_monitor(std::span<const MonitorRect> monitors, const NudgeInputs& in) {
  if (in.remembered && in.remembered->name) {
    for (const auto& m : monitors) {
      if (m.name == in.remembered->name && same_rect(m, *in.remembered)) return m;
    }
    const auto named = std::count_if(monitors.begin(), monitors.end(), [&](const MonitorRect& m) { return m.name == in.remembered->name; });
    if (named == 1) {
      return *std::find_if(monitors.begin(), monitors.end(), [&](const MonitorRect& m) { return m.name == in.remembered->name; });
    }
  } else if (in.remembered) {
    for (const auto& m : monitors) {
      if (!m.name && same_rect(m, *in.remembered)) return m;
    }
  }
  if (in.foreground_centre) {
    if (auto m = monitor_containing(monitors, *in.foreground_centre)) return m;
  } else if (in.cursor) {
    if (auto m = monitor_containing(monitors, *in.cursor)) return m;
  }
  if (in.primary) return in.primary;
  if (!monitors.empty()) return monitors.front();
  return std::nullopt;
}

int to_coordinate(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  return static_cast<int>(std::clamp(rounded, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                     static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace tavo_app::windows::placement
