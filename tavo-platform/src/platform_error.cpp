#include "tavo_platform/platform_error.hpp"

#include <fmt/format.h>

namespace tavo_platform {

std::string display_text(const PlatformError& error) {
  switch (error.kind) {
    case PlatformError::Kind::NoDisplay: return fmt::format("no display session available: {}", error.text);
    case PlatformError::Kind::X11: return fmt::format("X11: {}", error.text);
    case PlatformError::Kind::DBus: return fmt::format("D-Bus: {}", error.text);
    case PlatformError::Kind::Wayland: return fmt::format("Wayland: {}", error.text);
    case PlatformError::Kind::Win32: return fmt::format("Win32: {}", error.text);
    case PlatformError::Kind::Spawn: return fmt::format("thread spawn failed: {}", error.text);
    case PlatformError::Kind::Unsupported: return fmt::format("unsupported: {}", error.text);
  }
  return error.text;
}

}  // namespace tavo_platform
