#pragma once
// The running application's side of a phone entry the companion stored: its webhooks, a fresh
// snapshot for the windows, and a notice on the panel when the entry needs a project or
// overlaps another of its project.
//
// Threads: called on the import's blocking thread; never on the GTK main thread.

#include <memory>

#include "tavo_app/services/companion_import.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator {

// Holds the state weakly: once the application is gone an import tells nobody.
std::shared_ptr<services::companion::RemoteEntryImporter> remote_entry_importer(std::weak_ptr<const state::AppState> state);

}  // namespace tavo_app::orchestrator
