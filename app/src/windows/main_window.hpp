#pragma once
// The main window: opening it at a route or bringing it forward, its close protection while
// its page holds unsaved input, and its size remembered by the window-geometry plugin.
// Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/settings/enums.hpp"
#include "tavo_app/surface/main_route.hpp"
#include "tavo_core/result.hpp"
#include "tavo_shell/app.hpp"

namespace tavo_app::windows {

inline constexpr std::string_view kMainLabel = "main";

// The background colour of a new main window and of its page for an appearance.
tavo_shell::Rgb main_background(settings::Appearance appearance);

// The theme a window asks for under an appearance: none for system (the window follows the
// desktop), else light or dark.
std::optional<tavo_shell::WindowTheme> window_theme(settings::Appearance appearance);

// Asks every open window but the mini timer for the appearance's theme; a window that cannot
// take it is logged ("window theme: ...") and the next one handled.
void apply_window_settings(tavo_shell::App& app, settings::Appearance appearance);

// The settings of a new main window at the route; `page` is the entry document.
tavo_shell::WindowConfig main_window_config(std::string_view page, const surface::main::MainRoute& route,
                                            settings::Appearance appearance);

// The display of the window the request came from, when the window-size memory is installed
// and the window reports one.
std::optional<tavo_shell::MonitorInfo> source_display(const tavo_shell::App& app, std::optional<std::string_view> source);

// Builds the window at the route (hidden, with the appearance's theme), or brings the one that
// exists forward and sends its page "main://navigate" with the route; either way it is placed
// on the display (see show_main_window). The shell's error when a new window cannot be built.
tavo_core::Result<void, std::string> open_main_at(tavo_shell::App& app, const surface::main::MainRoute& route,
                                                  settings::Appearance appearance,
                                                  std::optional<tavo_shell::MonitorInfo> display = std::nullopt);

// Leaves the minimized state, has the window-size memory place it on the display (none: the
// one under the pointer) at the size remembered there, shows and focuses it; each step's
// failure ignored.
void show_main_window(tavo_shell::App& app, std::optional<tavo_shell::MonitorInfo> display, bool newly_created);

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
