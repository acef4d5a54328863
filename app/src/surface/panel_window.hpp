#pragma once
// The panel window itself (label "panel"): made hidden with its fixed make-up, and switched
// between the popover that belongs to the tray and an ordinary window. Main thread only.

#include <string>

#include "tavo_core/result.hpp"
#include "tavo_shell/app.hpp"

namespace tavo_app::surface::panel {

// The window's settings: 380 × 600 logical pixels, no decorations, not resizable, hidden,
// the page's background #0F1330; a popover stays above on every workspace without a taskbar
// or pager entry, a window has them.
tavo_shell::WindowConfig panel_window_config(const std::string& page, bool window_mode);

// Makes the window; the shell's error when it cannot.
tavo_core::Result<void, std::string> create_panel_window(tavo_shell::App& app, const std::string& page, bool window_mode);

// Makes an existing panel window a popover (false) or an ordinary window (true); nothing
// without the window.
void apply_mode(tavo_shell::App& app, bool window_mode);

}  // namespace tavo_app::surface::panel
