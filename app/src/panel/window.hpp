#pragma once
// The panel window itself (label "panel"): made hidden with its fixed make-up, switched
// between the popover that belongs to the tray and an ordinary window, and the monitor it is
// placed on. Main thread only.

#include <optional>
#include <string>

#include "tavo_app/panel/placement.hpp"
#include "tavo_core/result.hpp"
#include "tavo_shell/app.hpp"

namespace tavo_app::surface::panel {

// The window's settings: 380 × 600 logical pixels, no decorations, not resizable, hidden,
// the page's background #0F1330; a popover stays above on every workspace without a taskbar
// or pager entry, a window has them.
tavo_shell::WindowConfig panel_window_config(const std::string& page, bool window_mode);

// Keeps the existing window, else makes it; the shell's error when it cannot.
tavo_core::Result<void, std::string> ensure_panel_window(tavo_shell::App& app, const std::string& page, bool window_mode);

// Makes an existing panel window a popover (false) or an ordinary window (true); nothing
// without the window.
void apply_mode(tavo_shell::App& app, bool window_mode);

// The monitor at the point; without a point, or off every monitor, the pointer's monitor, then
// the primary, then the first; none without monitors.
std::optional<MonitorRect> monitor_for(tavo_shell::App& app, std::optional<Point> point);

}  // namespace tavo_app::surface::panel
