#include "tavo_app/orchestrator/store_sync_adapter.hpp"

#include <utility>

#include "tavo_app/orchestrator/webhooks.hpp"
#include "tavo_app/state/app_state.hpp"

namespace tavo_app::orchestrator {
namespace {

// The strong reference is held only for the follow-up itself.
tavo_zarvo::sync::StoreFollowups app_followups(const std::weak_ptr<const state::AppState>& weak) {
  return {
      [weak](const std::vector<tavo_storage::ChangeRecord>& changes) {
        if (auto state = weak.lock()) dispatch_webhooks(*state, changes);
      },
      [weak] {
        if (auto state = weak.lock()) state->request_snapshot(true);
      },
  };
}

}  // namespace

StoreSyncAdapter::StoreSyncAdapter(std::filesystem::path store_file, std::filesystem::path container,
                                   tavo_storage::Store store, std::weak_ptr<const state::AppState> state)
    : StoreLocalStore(std::move(store_file), std::move(container), std::move(store), app_followups(state)) {}

}  // namespace tavo_app::orchestrator
