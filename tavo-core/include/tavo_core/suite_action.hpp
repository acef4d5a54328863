#pragma once
// How a timer that a suite action starts relates to the timers already running.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavo_core {

enum class ActionStartMode : std::uint8_t {
  Replace = 0,
  Parallel = 1,
  // Timers are running and the action did not say; the user decides.
  Undecided = 2,
};

// "parallel" or "replace" in any case decide; otherwise undecided while busy, else replace.
ActionStartMode start_mode_for_action(bool busy, std::optional<std::string_view> mode);

}  // namespace tavo_core
