#include "tavo_app/windows/memory.hpp"

#include <algorithm>
#include <cmath>

namespace tavo_app::window_geometry {

bool WindowGeometry::matches_current(const LiveRecord& live, double w, double h) const {
  if (!valid_length(w) || !valid_length(h)) return false;
  if (!valid_length(width) || !valid_length(height)) return false;
  // A candidate smaller than the saved size always passes.
  if (std::fabs(w - std::min(width, std::max(w, 0.0))) > kTolerance) return false;
  if (std::fabs(h - std::min(height, std::max(h, 0.0))) > kTolerance) return false;
  if (!live.monitor) return true;
  if (*live.monitor == display.key) return true;
  return within_tolerance(live.applied_width, w) && within_tolerance(live.applied_height, h);
}

void commit_pending(WindowSizeMemory& m) {
  if (m.mark == PendingMark::none) return;
  const bool dirty = m.mark == PendingMark::dirty;
  m.mark = PendingMark::clean;
  if (!dirty || !m.pending) return;
  const DisplayIdentity& display = m.pending->display;
  m.saved[display.key] = SavedWindowSize{display, m.latest_width, m.latest_height};
}

std::uint64_t set_pending(WindowSizeMemory& m, const DisplayIdentity& display, double width, double height) {
  commit_pending(m);
  m.pending.reset();
  m.mark = PendingMark::none;
  m.expected = ExpectedGeometry{display, width, height};
  ++m.change_counter;
  if (m.phase == Phase::tracking) m.phase = Phase::awaiting_echo;
  return m.change_counter;
}

void take_baseline(WindowSizeMemory& m, const WindowGeometry& report) {
  commit_pending(m);
  m.pending = report;
  m.mark = PendingMark::clean;
}

void observe(WindowSizeMemory& m, const WindowGeometry& report, bool is_size_change) {
  switch (m.phase) {
    case Phase::awaiting_baseline:
      return;
    case Phase::awaiting_echo: {
      // The scale factor is not compared: the echo is known by its display and size.
      const bool echo = m.expected && m.expected->display.key == report.display.key &&
                        within_tolerance(report.width, m.expected->width) &&
                        within_tolerance(report.height, m.expected->height);
      if (!echo) return;
      m.phase = Phase::tracking;
      take_baseline(m, report);
      return;
    }
    case Phase::tracking:
      break;
  }
  const bool continues = m.pending && m.pending->display.key == report.display.key &&
                         m.pending->scale_factor == report.scale_factor;
  if (!continues) {
    take_baseline(m, report);
    return;
  }
  if (!is_size_change) return;
  const double w = report.width;
  const double h = report.height;
  if (within_tolerance(w, m.pending->width) && within_tolerance(h, m.pending->height)) {
    m.mark = PendingMark::clean;
  } else {
    // A size bigger than the display is the window manager's doing, not the user's.
    const bool fits = valid_length(w) && valid_length(h) && valid_length(report.display.width) &&
                      valid_length(report.display.height) && w <= report.display.width + kTolerance &&
                      h <= report.display.height + kTolerance;
    m.mark = fits ? PendingMark::dirty : PendingMark::clean;
  }
  m.latest_width = w;
  m.latest_height = h;
}

}  // namespace tavo_app::window_geometry
