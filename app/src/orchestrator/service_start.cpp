// The service start before any window exists.

#include "tavo_app/orchestrator/internal_area.hpp"
#include "tavo_app/orchestrator/remote_entries.hpp"
#include "tavo_app/orchestrator/start.hpp"
#include "tavo_app/orchestrator/suite_start.hpp"
#include "tavo_app/orchestrator/suite_sync_listener.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/services/companion_key_store.hpp"
#include "tavo_app/services/companion_service.hpp"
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

// The phone companion over <data folder>/companion and the suite container's "remote" folder;
// without the container, a service that answers why.
void start_companion(const std::shared_ptr<state::AppState>& state) {
  namespace companion = services::companion;
  std::shared_ptr<const companion::CompanionService> service;
  if (auto container = zarvo_graph::core_store::container_dir(); !container) {
    tavo_core::log::warn(kStartLogTarget, "zarvo remote: off, zarvo container unavailable: {}",
                         container.error().message());
    service = companion::unavailable_service(state->translate_with_args("remote.noSuite"));
  } else {
    const std::weak_ptr<const state::AppState> weak = state;
    service = companion::create_service(companion::ServiceParts{
        .companion_folder = state->paths().data_dir / "companion",
        .shared_folder = *container / "remote",
        .key_store = companion::companion_key_store(companion::CompanionSecretStore(state->services().secrets.store)),
        .store = [weak]() -> const tavo_storage::Store* {
          const auto alive = weak.lock();
          return alive ? &alive->store() : nullptr;
        },
        .importer = remote_entry_importer(weak),
        .notify =
            [weak] {
              if (const auto alive = weak.lock()) alive->request_snapshot(false);
            },
    });
  }
  if (!state->services().companion->set(service)) return;
  if (const auto runtime = state->host().runtime.lock()) companion::spawn_start(std::move(service), *runtime);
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
  start_companion(state);
}

}  // namespace tavo_app::orchestrator
