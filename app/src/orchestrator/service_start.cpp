// The service start before any window exists.

#include "tavo_app/orchestrator/internal_area.hpp"
#include "tavo_app/orchestrator/start.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/frozen.hpp"
#include "tavo_storage/store.hpp"
#include "zarvo_graph/core_store/container.hpp"

namespace tavo_app::orchestrator {
namespace {

constexpr std::string_view kFrozenLogTarget = "tavo_storage::frozen";

void prepare_store(const state::AppState& state) {
  if (state.demo()) {
    tavo_core::log::info(kStartLogTarget, "demo data not seeded: this program has no demo data yet");
  } else if (!state.runtime().did_backfill_frozen_earnings) {
    const auto billing = state.services().billing->read();
    const tavo_core::calc::earnings::RoundingRule rule{billing.default_rounding_increment_minutes,
                                                       billing.default_rounding_mode};
    if (auto frozen = tavo_storage::frozen::backfill_frozen_earnings(state.store(), state.clock().utc_now(), rule)) {
      if (*frozen > 0) tavo_core::log::info(kFrozenLogTarget, "FrozenEarnings-Backfill: {} Einträge eingefroren", *frozen);
      state.update_runtime([](state::PersistedRuntime& runtime) { runtime.did_backfill_frozen_earnings = true; });
    } else {
      tavo_core::log::error(kFrozenLogTarget, "FrozenEarnings-Backfill fehlgeschlagen: {}", frozen.error().message());
    }
  }
  if (auto made = ensure_internal_area(state); !made) {
    tavo_core::log::warn(kStartLogTarget, "creating the Intern area failed: {}", made.error().message());
  }
  if (const auto& kept = state.services().store_recovery_path) {
    state.update_runtime(
        [&](state::PersistedRuntime& runtime) { runtime.store_recovery_backup_path = kept->string(); });
  }
}

// The suite container the commands reach, resolved once; the suite sync's handles stay empty
// while the sync is not part of this program.
void link_suite_container(const state::AppState& state) {
  auto container = zarvo_graph::core_store::container_dir();
  if (!container) return;
  const bool default_container = zarvo_graph::core_store::is_default_container_dir(*container);
  (void)state.services().suite->set(services::SuiteServices{
      .container = std::move(*container), .default_container = default_container, .sync = nullptr});
}

}  // namespace

void start_services(const std::shared_ptr<state::AppState>& state, bool presence,
                    const AgentTrackingStart& start_agent_tracking) {
  state::AppState::start_publisher(state);
  prepare_store(*state);

  if (const auto& webhooks = state->services().webhooks; webhooks && !state->demo() && !state->probe_build()) {
    webhooks->start(state->host().runtime);
  }
  // The suite sync and the companion service are subsystems this program does not have yet;
  // each is named once.
  timers::scan_running_at_start(*state);
  if (!presence) {
    tavo_core::log::warn(kStartLogTarget, "zarvo sync not started: no presence (container unavailable)");
  } else {
    if (!state->demo() && !state->probe_build()) link_suite_container(*state);
    tavo_core::log::info(kStartLogTarget, "zarvo sync not started: not part of this program yet");
  }
  if (state->probe_build()) return;
  if (start_agent_tracking) {
    start_agent_tracking(state);
  } else {
    tavo_core::log::info(kStartLogTarget, "agent tracking not started: not part of this program yet");
  }
  tavo_core::log::info(kStartLogTarget, "zarvo remote not started: not part of this program yet");
}

}  // namespace tavo_app::orchestrator
