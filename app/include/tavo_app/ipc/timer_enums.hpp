#pragma once
// How a timer start goes and where it came from: small enumerations that the IPC records and
// the orchestrator share, apart from the orchestrator's heavier interface.

#include <cstdint>
#include <string_view>

namespace tavo_app::orchestrator::timers {

enum class StartMode : std::uint8_t { replace = 0, parallel = 1 };
enum class StartSource : std::uint8_t {
  panel, suggestion, chip, continue_, tray, nudge, onboarding, recovery, mcp, deepLink, cli,
};
// "Replace", "Parallel"; "Panel", "Continue", "DeepLink", ... as log lines print them.
std::string_view debug_name(StartMode mode);
std::string_view debug_name(StartSource source);

}  // namespace tavo_app::orchestrator::timers
