#pragma once
// The user's choice on a nudge (the nudge window, the panel card or a notification), handed to
// the nudge orchestration. The dispatcher runs it on the blocking pool.

#include <string>
#include <string_view>

#include "tavo_app/small_windows/nudge/action_handler.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::commands::nudge {

// Nothing on success (a stale id included); else the failure text of the action's own work.
tavo_core::Result<void, std::string> nudge_act(const state::AppState& state,
                                               orchestrator::nudge::NudgeActionHandler& handler,
                                               std::string_view nudge_id, orchestrator::nudge::NudgeAction action);

}  // namespace tavo_app::commands::nudge
