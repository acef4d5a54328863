#include "tavo_app/orchestrator/windows/display_identity.hpp"

#include <fmt/format.h>

#include <cmath>

namespace tavo_app::orchestrator::windows {

DisplayIdentity display_identity(const tavo_shell::MonitorInfo& monitor) {
  DisplayIdentity out;
  out.scale_factor = monitor.scale;
  out.width = monitor.width / monitor.scale;
  out.height = monitor.height / monitor.scale;
  out.x = monitor.x;
  out.y = monitor.y;
  out.key = fmt::format("{}:{}x{}@{},{}", monitor.name.value_or(""), std::llround(out.width), std::llround(out.height),
                        std::llround(out.x), std::llround(out.y));
  return out;
}

}  // namespace tavo_app::orchestrator::windows
