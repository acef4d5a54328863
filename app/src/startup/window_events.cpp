#include "startup/window_events.hpp"

#include "startup/desktop_surface.hpp"
#include "small_windows/small_windows.hpp"

namespace tavo_app::surface {

void on_surface_window_event(tavo_shell::App& app, tavo_shell::WindowEvent& event, DesktopSurface* surface,
                             windows::SmallWindowsHost* small_windows) {
  // The panel's events and every other window's focus go to the surface; the pill and the
  // nudge card handle their own.
  if (surface) surface->on_window_event(app, event);
  if (small_windows) small_windows->on_window_event(app, event);
}

}  // namespace tavo_app::surface
