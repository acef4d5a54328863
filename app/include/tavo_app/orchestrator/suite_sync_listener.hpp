#pragma once
// The store listener that feeds the suite sync: after every committed store write it asks for
// a snapshot and hands the changed clients, projects and finished entries to the sync; the
// node of a deleted entry goes at once, on the writing thread.
//
// Threads: the thread that committed the write.

#include <memory>

#include "tavo_storage/change.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator {

void on_local_change(const std::weak_ptr<const state::AppState>& weak, const tavo_storage::StoreChangeSet& change);

}  // namespace tavo_app::orchestrator
