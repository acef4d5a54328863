#pragma once
// The orchestrator's shutdown: the timed steps that stop the services in their fixed order.
// Services started by other parts leave their stop here when they start; a step whose
// service was never started is skipped where the order says so.

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string_view>

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator {

inline constexpr std::string_view kShutdownLogTarget = "tavo_app::orchestrator";
inline constexpr std::chrono::seconds kAgentTrackingLimit{6};

struct ServiceStops {
  // Set only when the suite services were started; their steps run only then.
  std::function<void()> zarvo_sync;
  std::function<void()> zarvo_action_worker;
  // Set only when agent session tracking was set up: the stop request and, when the runner
  // task exists, its end.
  struct AgentTracking {
    std::function<void()> stop;
    std::optional<std::shared_future<void>> runner;
  };
  std::optional<AgentTracking> agent_tracking;
  std::function<void()> companion_listener;  // only when the listener was started
  std::function<void()> webhook_retry;       // the step always runs
  std::function<void()> activity_capture;    // the step always runs
  std::function<void()> sleep_wake_monitor;  // only when the monitor was started
  std::function<void()> foreground_tracker;  // the step always runs
};

// Changes the process's stops under their lock (a service adds its own when it starts).
void update_service_stops(const std::function<void(ServiceStops&)>& change);
// Takes the stops out, leaving none, so that a second shutdown stops nothing twice.
ServiceStops take_service_stops();

// Logs "shutting down" and runs "heartbeat (first)", "zarvo sync", "zarvo action worker",
// "agent tracking", "zarvo remote listener", "webhook retry processor", "activity capture",
// "sleep/wake monitor", "foreground tracker", "heartbeat" and "store checkpoint"; never fails.
void shutdown(const state::AppState& state);
void shutdown(const state::AppState& state, ServiceStops stops);

}  // namespace tavo_app::orchestrator
