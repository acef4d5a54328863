// The service start before any window exists.

#include "tavo_app/orchestrator/internal_area.hpp"
#include "tavo_app/orchestrator/start.hpp"
#include "tavo_app/orchestrator/suite_start.hpp"
#include "tavo_app/orchestrator/suite_sync_listener.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/frozen.hpp"
#include "tavo_storage/store.hpp"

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

}  // namespace

void start_services(const std::shared_ptr<state::AppState>& state, bool presence,
                    const AgentTrackingStart& start_agent_tracking, const SuiteConsentHook& suite_consent) {
  state::AppState::start_publisher(state);
  prepare_store(*state);
  // The writes of the preparation are not the sync's news: it publishes everything when it
  // activates.
  state->store().add_change_listener(
      [weak = std::weak_ptr<const state::AppState>(state)](const tavo_storage::StoreChangeSet& change) {
        on_local_change(weak, change);
      });

  if (const auto& webhooks = state->services().webhooks; webhooks && !state->demo() && !state->probe_build()) {
    webhooks->start(state->host().runtime);
  }
  timers::scan_running_at_start(*state);
  start_suite_services(state, presence, suite_consent);
  if (state->probe_build()) return;
  if (start_agent_tracking) {
    start_agent_tracking(state);
  } else {
    tavo_core::log::info(kStartLogTarget, "agent tracking not started: not part of this program yet");
  }
  // The companion service is a subsystem this program does not have yet.
  tavo_core::log::info(kStartLogTarget, "zarvo remote not started: not part of this program yet");
}

}  // namespace tavo_app::orchestrator
