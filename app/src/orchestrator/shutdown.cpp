#include "tavo_app/orchestrator/shutdown.hpp"

#include "tavo_app/orchestrator/alerts.hpp"
#include "tavo_app/orchestrator/suite_start.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/services/companion_service.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/process/teardown.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::orchestrator {

void stop_agent_tracking(services::AgentSessions& agents) {
  auto wait = agents.take_runner();
  if (!wait) {
    agents.request_stop();
    return;
  }
  const auto limit = wait->limit;
  if (!teardown::stop_and_join_on_thread(std::move(*wait))) {
    // The limit as a duration prints: "6s", or "1500ms" when not whole seconds.
    const bool whole = limit.count() % 1000 == 0;
    tavo_core::log::warn(kShutdownLogTarget, "agent tracking did not stop within {}{}",
                         whole ? limit.count() / 1000 : limit.count(), whole ? "s" : "ms");
  }
}

void shutdown(const state::AppState& state) {
  using teardown::timed_step;
  const services::Services& services = state.services();
  tavo_core::log::info(kShutdownLogTarget, "shutting down");
  // The workers end now rather than tick into the stopped services and the checkpoint.
  services.worker_stop.signal()->raise();
  timed_step("heartbeat (first)", [&] { timers::heartbeat_tick(state); });
  if (const auto suite = state.suite()) stop_suite_services(*suite);
  if (const auto* agents = services.agents->get(); agents && *agents) {
    timed_step("agent tracking", [&] { stop_agent_tracking(**agents); });
  }
  if (const auto* companion = services.companion->get(); companion && *companion) {
    if (const auto runtime = state.host().runtime.lock()) {
      timed_step("zarvo remote listener", [&] { services::companion::shutdown(**companion, *runtime); });
    }
  }
  if (services.webhooks) timed_step("webhook retry processor", [&] { services.webhooks->stop(); });
  if (services.capture) timed_step("activity capture", [&] { services.capture->stop(); });
  if (const auto* monitor = services.power_monitor->get(); monitor && *monitor) {
    timed_step("sleep/wake monitor", [&] { (*monitor)->stop(); });
  }
  if (services.foreground) timed_step("foreground tracker", [&] { services.foreground->stop(); });
  timed_step("heartbeat", [&] { timers::heartbeat_tick(state); });
  state.host().alerts->shut_down();
  timed_step("store checkpoint", [&] {
    if (auto done = state.store().checkpoint(); !done) {
      tavo_core::log::warn(kShutdownLogTarget, "store checkpoint at quit: {}", done.error().message());
    }
  });
}

}  // namespace tavo_app::orchestrator
