#include "tavo_app/orchestrator/webhooks.hpp"

#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"

namespace tavo_app::orchestrator {

void dispatch_webhooks(const state::AppState& state, const std::vector<tavo_storage::ChangeRecord>& changes) {
  if (state.probe_build()) return;
  const auto& webhooks = state.services().webhooks;
  if (!webhooks) return;
  for (const auto& change : changes) {
    // The service gets its own copy; its deliveries run on after this returns.
    webhooks->dispatch(change.event, change.content);
  }
}

}  // namespace tavo_app::orchestrator
