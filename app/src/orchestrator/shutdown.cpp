#include "tavo_app/orchestrator/shutdown.hpp"

#include <mutex>

#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/teardown.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::orchestrator {
namespace {

std::mutex& stops_mutex() {
  static std::mutex m;
  return m;
}

ServiceStops& stops_slot() {
  static ServiceStops s;
  return s;
}

}  // namespace

void update_service_stops(const std::function<void(ServiceStops&)>& change) {
  std::lock_guard lock(stops_mutex());
  change(stops_slot());
}

ServiceStops take_service_stops() {
  std::lock_guard lock(stops_mutex());
  return std::exchange(stops_slot(), ServiceStops{});
}

void shutdown(const state::AppState& state) { shutdown(state, take_service_stops()); }

void shutdown(const state::AppState& state, ServiceStops stops) {
  using teardown::timed_step;
  tavo_core::log::info(kShutdownLogTarget, "shutting down");
  timed_step("heartbeat (first)", [&] { timers::heartbeat_tick(state); });
  if (stops.zarvo_sync) timed_step("zarvo sync", stops.zarvo_sync);
  if (stops.zarvo_action_worker) timed_step("zarvo action worker", stops.zarvo_action_worker);
  if (stops.agent_tracking) {
    timed_step("agent tracking", [&] {
      auto& tracking = *stops.agent_tracking;
      if (!tracking.runner) {
        if (tracking.stop) tracking.stop();
        return;
      }
      if (!teardown::stop_and_join_on_thread(tracking.stop, *tracking.runner,
                                             std::chrono::duration_cast<std::chrono::milliseconds>(kAgentTrackingLimit))) {
        tavo_core::log::warn(kShutdownLogTarget, "agent tracking did not stop within {}s", kAgentTrackingLimit.count());
      }
    });
  }
  if (stops.companion_listener) timed_step("zarvo remote listener", stops.companion_listener);
  timed_step("webhook retry processor", stops.webhook_retry);
  timed_step("activity capture", stops.activity_capture);
  if (stops.sleep_wake_monitor) timed_step("sleep/wake monitor", stops.sleep_wake_monitor);
  timed_step("foreground tracker", stops.foreground_tracker);
  timed_step("heartbeat", [&] { timers::heartbeat_tick(state); });
  timed_step("store checkpoint", [&] {
    if (auto done = state.store().checkpoint(); !done) {
      tavo_core::log::warn(kShutdownLogTarget, "store checkpoint at quit: {}", done.error().message());
    }
  });
}

}  // namespace tavo_app::orchestrator
