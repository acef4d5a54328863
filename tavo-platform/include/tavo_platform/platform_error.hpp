#pragma once
// Why a platform thread (sleep/wake notices, foreground tracking) could not start.

#include <string>

namespace tavo_platform {

struct PlatformError {
  enum class Kind { NoDisplay, X11, DBus, Wayland, Win32, Spawn, Unsupported };
  Kind kind;
  std::string text;  // for Spawn: the system's thread-creation error
};

// "no display session available: {}", "X11: {}", "D-Bus: {}", "Wayland: {}", "Win32: {}",
// "thread spawn failed: {}", "unsupported: {}".
std::string display_text(const PlatformError& error);

}  // namespace tavo_platform
