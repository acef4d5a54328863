#pragma once
// The shell's window events for the surfaces: the panel's focus, close and scale changes, the
// mini timer's and the nudge window's own events, and the focus that any other window of the
// application gains (the panel's blur check reads it). The main window's events are its own.
//
// Threads: main thread (the application's window-event hook).

#include "tavo_shell/app.hpp"

namespace tavo_app::windows {
class SmallWindowsHost;
}

namespace tavo_app::surface {

class DesktopSurface;

// Either surface may be absent (before the set-up, or when it failed); its events are dropped.
void on_surface_window_event(tavo_shell::App& app, tavo_shell::WindowEvent& event, DesktopSurface* surface,
                             windows::SmallWindowsHost* small_windows);

}  // namespace tavo_app::surface
