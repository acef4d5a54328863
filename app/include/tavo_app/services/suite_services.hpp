#pragma once
// The suite link as the commands reach it: the resolved suite container, the suite sync's
// handle and the suite-intent code's, set once when the service start sets up the suite sync.
// Their owners implement the handles; until they run, the slots stay empty and the commands
// answer without them.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/services/sentence_intents.hpp"
#include "tavo_app/services/suite_link.hpp"
#include "tavo_core/result.hpp"

namespace tavo_zarvo::sync {
class SuiteSync;
}
namespace tavo_zarvo::worker {
class ActionWorkerHandle;
}
namespace zarvo_graph::change_bus {
class Subscription;
}

namespace tavo_app::services {

// What the catalog commands ask of the suite sync. Any thread; each call waits for the sync's
// own lock and for the suite's cross-process locks.
class SuiteCatalogSync {
 public:
  virtual ~SuiteCatalogSync() = default;
  // Archives or deletes the organisation of the local client (the suite catalog decides) and
  // brings the local clients and projects in line before it returns; the failure text is the
  // user's ("Kunde nicht gefunden.", the catalog's German texts, suite store errors in English).
  virtual tavo_core::Result<ipc::DeleteOutcome, std::string> retire_client_organization(std::string_view client_id) = 0;
  // The same for the engagement of a local project ("Projekt nicht gefunden.", ...).
  virtual tavo_core::Result<ipc::DeleteOutcome, std::string> retire_project_engagement(std::string_view project_id) = 0;
};

// This application's own suite actions run in-process, as the suite action worker runs queued
// ones, on a handler that holds the application state only weakly. Any thread; blocks for the
// store writes. The answer is the worker's JSON text, the failure its text (German).
class SuiteOwnActions {
 public:
  virtual ~SuiteOwnActions() = default;
  virtual tavo_core::Result<std::string, std::string> run_action(std::string_view action_id,
                                                                 std::string_view params_json) = 0;
};

// The suite sync's drain of the suite event log on demand. Any thread: the drain runs on the
// calling thread, beside the sync's own threads, and waits for the suite's locks.
class SuiteSyncDrain {
 public:
  virtual ~SuiteSyncDrain() = default;
  // Drains the log now; true when, read under the sync's lock afterwards, no failure is marked.
  virtual bool drain_now() = 0;
};

struct SuiteServices {
  std::filesystem::path container;  // the suite container folder
  bool default_container = false;   // the per-user default, not one an override named
  std::shared_ptr<SuiteCatalogSync> sync;
  std::shared_ptr<const suite::SuiteEntrySync> entries = nullptr;  // none: the entries' suite side waits
  std::shared_ptr<SuiteOwnActions> own_actions = nullptr;          // none: own actions are unavailable
  std::shared_ptr<const SentenceIntents> intents = nullptr;        // none: sentences are unavailable
  std::shared_ptr<SuiteSyncDrain> drain = nullptr;                 // none: nothing is drained on request
  std::shared_ptr<tavo_zarvo::sync::SuiteSync> uplift = nullptr;   // the sync that store writes feed
  std::shared_ptr<tavo_zarvo::worker::ActionWorkerHandle> worker = nullptr;  // runs the queued actions
  // The change-bus watch that reads the invoiced entries again; the shutdown releases it.
  std::shared_ptr<zarvo_graph::change_bus::Subscription> subscription = nullptr;
};

}  // namespace tavo_app::services
