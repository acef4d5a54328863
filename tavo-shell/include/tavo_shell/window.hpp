#pragma once
// Windows of the shell: each a top-level window with one web view, known by its label.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tavo_shell {

// An opaque colour.
struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The kind of window the window manager is told about; it decides stacking and decorations.
enum class WindowType { normal, utility, dock, notification };

struct WindowConfig {
  std::string label;
  std::string title;
  std::string url = "index.html";  // a path (and query) on the asset origin, or a full address
  int width = 800;
  int height = 600;
  std::optional<int> x;  // position; the window manager places the window when absent
  std::optional<int> y;
  bool visible = true;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool skip_pager = false;
  // false: the window never takes the keyboard focus; clicks still reach its page.
  bool accept_focus = true;
  bool all_workspaces = false;  // shown on every workspace (sticky)
  WindowType type = WindowType::normal;
  bool transparent = false;
  std::optional<int> min_width;  // the smallest inner size the user can give the window
  std::optional<int> min_height;
  std::optional<Rgb> background;  // of the window and of its page before the page paints
  // The program's own script run at the start of each page on the asset origin, after the page
  // API (never text from outside).
  std::string init_script;
};

// The theme a window asks of the desktop for its frame; none follows the desktop's own.
enum class WindowTheme { light, dark };

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Position {
  int x = 0;
  int y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// A monitor as the shell reports it: the RandR output's connector name ("DP-1", none when it
// has none), its size and position in physical pixels and its scale factor.
struct MonitorInfo {
  std::optional<std::string> name;
  double width = 0;
  double height = 0;
  double x = 0;
  double y = 0;
  double scale = 1;
  friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};

// What a window's state reports; a query that fails counts as false.
struct WindowFlags {
  bool visible = false;
  // On the screen: the window manager has taken the window (and put its frame around it); the
  // X server's map, not the show, which comes before.
  bool mapped = false;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
};

// A monitor with the area that panels and docks leave free (its work area), all in physical
// pixels.
struct MonitorArea {
  // The connector name, its logical size and its physical place ("DP-1:1920x1080@0,0"); what
  // the small windows remember a monitor by.
  std::string name;
  Position position;
  Size size;
  Position work_position;
  Size work_size;
  double scale = 1;
  friend bool operator==(const MonitorArea&, const MonitorArea&) = default;
};

enum class WindowEventKind { resized, moved, close_requested, destroyed, focused, scale_factor_changed };

struct WindowEvent {
  WindowEvent() = default;
  WindowEvent(std::string l, WindowEventKind k) : label(std::move(l)), kind(k) {}

  std::string label;
  WindowEventKind kind = WindowEventKind::resized;
  Size size;          // resized
  Position position;  // moved
  bool focused = false;  // focused
  double scale_factor = 1;  // scale_factor_changed
  // close_requested: set to keep the window open.
  bool prevent_close = false;
};

}  // namespace tavo_shell
