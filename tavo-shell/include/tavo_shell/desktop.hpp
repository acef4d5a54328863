#pragma once
// What the small always-on-top windows need of the desktop beyond a window's own operations:
// the monitors with their work areas, the pointer, a show that leaves the keyboard focus where
// it is, the offset of a window's client area inside its frame, and whether the application in
// front fills a window's monitor. Positions and sizes are physical pixels.
//
// Threads: the GTK main thread only, like the App they take.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_shell/window.hpp"

namespace tavo_shell {
class App;
}

namespace tavo_shell::desktop {

struct Monitor {
  std::optional<std::string> name;  // the RandR monitor's name ("DP-1", or one a user set)
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t work_x = 0;  // the part that panels and docks leave free
  std::int32_t work_y = 0;
  std::uint32_t work_width = 0;
  std::uint32_t work_height = 0;
  double scale = 1;
  bool primary = false;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// Whether the display is an X server (where a window may place itself and stay above others).
bool x11_display(const App& app);

// The monitors in the display's order: on X11 the RandR monitors (also those a user laid out
// with `xrandr --setmonitor`), else the toolkit's. Empty when the display cannot be asked.
std::vector<Monitor> monitors(const App& app);

// The pointer on the screen; none when there is no pointer device.
std::optional<Position> pointer_position(const App& app);

// Shows the window without giving it the keyboard focus, keeps it above other windows and on
// every virtual desktop.
bool show_without_activation(App& app, std::string_view label);

// From the window's outer top-left corner to its client area's; each part counts only from 0
// to 64 (else 0), and (0, 0) when the window is not on screen.
Position frame_offset(const App& app, std::string_view label);

// The window's scale factor; none without the window.
std::optional<double> scale_factor(const App& app, std::string_view label);

// The centre of the window in front (_NET_ACTIVE_WINDOW) on the screen; none without one or
// outside X11.
std::optional<Position> foreground_centre(const App& app);

// Whether the window in front (_NET_ACTIVE_WINDOW) is another process's and fills the
// monitor that holds `point` (physical pixels): full-screen state (_NET_WM_STATE_FULLSCREEN),
// or a frameless, not maximised window that covers the monitor. Desktop and dock windows never
// count. None outside X11. (A point, not a window: a hidden window has no monitor.)
std::optional<bool> foreground_fills_monitor_at(const App& app, Position point);

}  // namespace tavo_shell::desktop
