#pragma once
// Windows of the shell: each a top-level window with one web view, known by its label.

#include <optional>
#include <string>
#include <utility>

namespace tavo_shell {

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
  bool transparent = false;
};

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
