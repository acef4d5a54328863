#pragma once
// The suite sync's one way into the application store: the store's own operations, with the
// application's follow-ups after the two writes (the webhook fan-out after a meeting entry, a
// snapshot request after a catalog write), left out once the application state is gone.
//
// Threads: any, several at once (the uplift thread, the change-bus drain, the action worker).

#include <filesystem>
#include <memory>

#include "tavo_storage/store.hpp"
#include "tavo_zarvo/sync/store_local_store.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator {

class StoreSyncAdapter final : public tavo_zarvo::sync::StoreLocalStore {
 public:
  StoreSyncAdapter(std::filesystem::path store_file, std::filesystem::path container, tavo_storage::Store store,
                   std::weak_ptr<const state::AppState> state);
};

}  // namespace tavo_app::orchestrator
