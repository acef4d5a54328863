#pragma once
// The main window brought forward, closed with a guard while its page holds unsaved input, and
// the appearance on the open windows. Main thread only (other threads post their work there).

#include <optional>
#include <string_view>

#include "tavo_app/windows/display_identity.hpp"
#include "tavo_app/settings/enums.hpp"
#include "tavo_shell/app.hpp"

namespace tavo_app::orchestrator::windows {

inline constexpr std::string_view kMainLabel = "main";

// The background colour of a new main window and of its page for an appearance.
tavo_shell::Rgb main_background(tavo_app::settings::Appearance appearance);

// The theme a window asks for under an appearance: none for system (the window follows the
// desktop), else light or dark.
std::optional<tavo_shell::WindowTheme> window_theme(tavo_app::settings::Appearance appearance);

// Asks every open window but the mini timer for the appearance's theme; a window that cannot
// take it is logged ("window theme: ...") and the next one handled.
void apply_window_settings(tavo_shell::App& app, tavo_app::settings::Appearance appearance);

// Leaves the minimized state, queues the placement on the display (none: the one under the
// pointer) at the size remembered there, shows and focuses the window; each step's failure
// ignored.
void show_main_window(tavo_shell::App& app, std::optional<DisplayIdentity> display, bool newly_created);

// The close command: with unsaved input and no force the page is asked again; otherwise the
// flag is cleared, the size is saved and the window destroyed.
void close_main_window(tavo_shell::App& app, bool force);

// The window hook after the surfaces' own: a close request of the main window while its page
// holds unsaved input is refused and the page receives "main://close-requested"; a destroyed
// main or panel window clears its flag.
void close_main_requested(tavo_shell::App& app, tavo_shell::WindowEvent& event);

}  // namespace tavo_app::orchestrator::windows
