#pragma once
// The user's answer on a nudge window, carried out by the nudge code.

#include <cstdint>
#include <string_view>

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator::nudge {

enum class NudgeAction : std::uint8_t { track, later, muteToday, review, bookActive, bookWallclock, discard, close, timeout };

class NudgeActionHandler {
 public:
  virtual ~NudgeActionHandler() = default;
  // Carries the action out; logs its own failures.
  virtual void apply_nudge_action(const state::AppState& state, std::string_view nudge_id, NudgeAction action) = 0;
};

}  // namespace tavo_app::orchestrator::nudge
