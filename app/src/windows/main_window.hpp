#pragma once
// The main window: opening it at a route or bringing it forward, its close protection while
// its page holds unsaved input, and its size remembered by the window-geometry plugin.
// Main thread only.

#include <string>
#include <string_view>

#include "tavo_app/settings/enums.hpp"
#include "tavo_app/surface/main_route.hpp"
#include "tavo_core/result.hpp"
#include "tavo_shell/app.hpp"

namespace tavo_app::windows {

inline constexpr std::string_view kMainLabel = "main";

// The window's look for an appearance: no forced theme on GTK (the window follows the
// desktop's), the background colour of the window and of its page.
tavo_shell::Rgb main_background(settings::Appearance appearance);

// The settings of a new main window at the route; `page` is the entry document.
tavo_shell::WindowConfig main_window_config(std::string_view page, const surface::main::MainRoute& route,
                                            settings::Appearance appearance);

// Builds the window at the route, or brings the one that exists forward and sends its page
// "main://navigate" with the route. The shell's error when a new window cannot be built.
tavo_core::Result<void, std::string> open_main_at(tavo_shell::App& app, const surface::main::MainRoute& route,
                                                  settings::Appearance appearance);

// Leaves the minimized state, shows and focuses the window; each step's failure ignored.
void show_main_window(tavo_shell::App& app);

// The close command: with unsaved input and no force the page is asked again; otherwise the
// flag is cleared, the size is saved and the window destroyed.
void close_main_window(tavo_shell::App& app, bool force);

// The close protection: a close request while the page holds unsaved input is refused and the
// page receives "main://close-requested"; a destroyed main or panel window clears its flag.
void on_window_event(tavo_shell::App& app, tavo_shell::WindowEvent& event);

// The window a native dialog attaches to: with prefer_panel a visible panel first; then the
// focused visible main window, the focused visible panel, the visible main window, the visible
// panel; else none (empty).
std::string dialog_parent_window(const tavo_shell::App& app, bool prefer_panel);

}  // namespace tavo_app::windows
