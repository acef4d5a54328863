#include "tavo_core/suite_action.hpp"

#include "tavo_core/unicode.hpp"

namespace tavo_core {

ActionStartMode start_mode_for_action(bool busy, std::optional<std::string_view> mode) {
  if (mode) {
    std::string lower = unicode::to_lower(*mode);
    if (lower == "parallel") return ActionStartMode::Parallel;
    if (lower == "replace") return ActionStartMode::Replace;
  }
  return busy ? ActionStartMode::Undecided : ActionStartMode::Replace;
}

}  // namespace tavo_core
