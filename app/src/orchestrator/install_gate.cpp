#include "tavo_app/orchestrator/install_gate.hpp"

#include "tavo_app/state/app_state.hpp"
#include "tavo_app/persisted/deferred_idle.hpp"
#include "tavo_app/state/prompts_part.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::orchestrator {

tavo_core::Result<InstallClaim, std::string> begin_update_install(const state::AppState& state) {
  auto gate = state.install_gate().lock();
  if (gate->installing) return tavo_core::err(state.translate_with_args(kInstallRunningKey));
  bool prompt_open = false;
  {
    auto inner = state.lock_prompts();
    prompt_open = inner->recovery.has_value() || inner->idle_recovery.has_value();
  }
  if (prompt_open) return tavo_core::err(state.translate_with_args(kFinishRecoveryKey));
  gate->installing = true;
  return InstallClaim{&state.install_gate()};
}

tavo_core::Result<EntryGuard, std::string> acquire_entry_guard(const state::AppState& state,
                                                               std::string_view entry_id) {
  auto gate = state.install_gate().lock();
  bool check_entry = gate->heartbeat_frozen;
  if (!check_entry) {
    auto inner = state.lock_runtime();
    const auto& deferred = inner->runtime.deferred_idle_recovery;
    check_entry = deferred && state::idle_start_for(*deferred, entry_id).has_value();
  }
  if (!check_entry) return gate;
  auto entry = state.store().get_entry(entry_id);
  if (!entry) return tavo_core::err(state.store_error_text(entry.error()));
  if (*entry && (*entry)->is_running) return tavo_core::err(state.translate_with_args(kInstallRunningKey));
  return gate;
}

}  // namespace tavo_app::orchestrator
