#pragma once
// Which windows and executables count as an application. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_platform/foreground/foreground.hpp"

namespace tavo_platform::foreground::classify {

// What the watcher found out about the window in front.
struct WindowFacts {
  std::uint32_t pid = 0;  // 0: unknown
  std::optional<std::string> wm_instance;  // WM_CLASS, first part
  std::optional<std::string> wm_class;     // WM_CLASS, second part
  bool shell_type = false;  // _NET_WM_WINDOW_TYPE says desktop or dock
  std::optional<std::string> exe_path;
  std::optional<std::string> display_name;
};

// First match wins: this process; the shell (by window type, WM_CLASS or executable); no
// executable; otherwise the application "linux:" + the lower-cased file name, named by its
// display name or else its file name.
ForegroundSample classify_window(const WindowFacts& facts, std::uint32_t own_pid);

// The part of the path after its last "/" (the whole path without one).
std::string_view file_name(std::string_view path);

}  // namespace tavo_platform::foreground::classify
