#include "tavo_app/orchestrator/shutdown.hpp"

#include "tavo_app/orchestrator/alerts.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/process/teardown.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::orchestrator {

void shutdown(const state::AppState& state) {
  using teardown::timed_step;
  const services::Services& services = state.services();
  tavo_core::log::info(kShutdownLogTarget, "shutting down");
  // The workers end now rather than tick into the stopped services and the checkpoint.
  services.worker_stop.signal()->raise();
  timed_step("heartbeat (first)", [&] { timers::heartbeat_tick(state); });
  if (services.webhooks) timed_step("webhook retry processor", [&] { services.webhooks->stop(); });
  // The suite services, agent tracking and the companion listener are not part of this
  // program; their steps have nothing to stop.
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
