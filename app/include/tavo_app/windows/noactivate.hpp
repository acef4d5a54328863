#pragma once
// The floating windows that must never take the focus (the mini timer pill and the nudge
// window): on X11 they ask for no input focus and no focus when mapped, are of the
// notification type (so the window manager neither activates them on a click nor lists them)
// and stay off the taskbar and pager. A click still reaches their page while the other
// application keeps the keyboard focus. Main thread only.

#include <string_view>

#include "tavo_shell/app.hpp"

namespace tavo_app::surface::noactivate {

// Gives a window's settings the make-up above, before the window is made (the toolkit takes
// the window type only before the window exists).
void install(tavo_shell::WindowConfig& config);

// Shows the window without activating it; hides it. Failures (no such window) are ignored.
void show_inactive(tavo_shell::App& app, std::string_view label);
void hide(tavo_shell::App& app, std::string_view label);

}  // namespace tavo_app::surface::noactivate
