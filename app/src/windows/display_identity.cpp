#include "tavo_app/windows/display_identity.hpp"

#include <fmt/format.h>

#include <cmath>

#include "tavo_core/unicode.hpp"

namespace tavo_app::orchestrator::windows {

DisplayIdentity display_identity(const tavo_shell::MonitorInfo& monitor) {
  DisplayIdentity out;
  out.scale_factor = monitor.scale;
  out.width = monitor.width / monitor.scale;
  out.height = monitor.height / monitor.scale;
  out.x = monitor.x;
  out.y = monitor.y;
  // The key is stored as JSON text, which takes only UTF-8; the output's name is any bytes.
  out.key = fmt::format("{}:{}x{}@{},{}", tavo_core::unicode::to_valid_utf8(monitor.name.value_or("")), std::llround(out.width), std::llround(out.height),
                        std::llround(out.x), std::llround(out.y));
  return out;
}

}  // namespace tavo_app::orchestrator::windows
