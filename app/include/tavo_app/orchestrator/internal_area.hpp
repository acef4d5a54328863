#pragma once
// The reserved internal client and project, named in the interface language when created.

#include "tavo_storage/store.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator {

// Creates "Internal"/"General" ("Intern"/"Allgemein" in German) when missing and gives both.
tavo_storage::StoreResult<tavo_storage::ClientAndProject> ensure_internal_area(const state::AppState& state);

}  // namespace tavo_app::orchestrator
