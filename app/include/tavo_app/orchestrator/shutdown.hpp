#pragma once
// The orchestrator's shutdown: the periodic workers are told to end, then the timed steps stop,
// in their fixed order, what the starts began, as the state's services hold it; a service that
// was never started is skipped. Ends with the truncating checkpoint of the store's journal.

#include <string_view>

namespace tavo_app::state {
class AppState;
}
namespace tavo_app::services {
class AgentSessions;
}

namespace tavo_app::orchestrator {

inline constexpr std::string_view kShutdownLogTarget = "tavo_app::orchestrator";

// Logs "shutting down" and runs "heartbeat (first)", "agent tracking" (when it started),
// "webhook retry processor", "activity capture", "sleep/wake monitor", "foreground tracker",
// "heartbeat" and "store checkpoint", each logged with its duration; never fails. Runs on a
// quit path's thread, never the main one.
void shutdown(const state::AppState& state);

// The step "agent tracking": the runner is asked to finish and waited for on "tavo-teardown"
// (warning "agent tracking did not stop within 6s" when it did not end in time); when the wait
// was taken already, only the stop is sent.
void stop_agent_tracking(services::AgentSessions& agents);

}  // namespace tavo_app::orchestrator
