#pragma once
// The user's answer on a nudge window, carried out by the nudge code.

#include <string>
#include <string_view>

#include "tavo_app/ipc/nudge_action.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator::nudge {

class NudgeActionHandler {
 public:
  virtual ~NudgeActionHandler() = default;
  // Carries the action out on the calling thread (a blocking-pool thread, never the GTK main
  // thread). A stale id is success without effect; a failure of the action's own work
  // (starting the timer, booking or deleting the AI session's entry) gives its text in the
  // interface language, with the nudge already taken out.
  virtual tavo_core::Result<void, std::string> apply_nudge_action(const state::AppState& state,
                                                                   std::string_view nudge_id, NudgeAction action) = 0;
};

}  // namespace tavo_app::orchestrator::nudge
