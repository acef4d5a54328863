#pragma once
// The handlers of the catalog commands: listing, creating and changing clients and projects,
// the internal area, archiving, restoring and deleting through the suite catalog, and deleting
// a project with its time entries. The dispatcher runs them one after another on its ordered
// executor (never on the GTK main thread): each waits for the store's locks and, for the suite
// steps, the suite's locks. Each gives its value or the one text the call is rejected with.

#include <string>
#include <string_view>

#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/ipc/inputs.hpp"
#include "tavo_app/ipc/results.hpp"
#include "tavo_core/records.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::commands::catalog {

inline constexpr std::string_view kLogTarget = "tavo_app::commands::catalog";

template <class T>
using CommandResult = tavo_core::Result<T, std::string>;

// The module's own texts, answered as they stand in every interface language.
inline constexpr std::string_view kCatalogUnavailableRetry =
    "Der gemeinsame Katalog ist nicht verfügbar. Bitte später erneut versuchen.";
inline constexpr std::string_view kCatalogUnavailable = "Der gemeinsame Katalog ist nicht verfügbar.";
inline constexpr std::string_view kClientNotFound = "Kunde nicht gefunden.";
inline constexpr std::string_view kProjectNotFound = "Projekt nicht gefunden.";
inline constexpr std::string_view kOnlyArchived = "Nur archivierte Einträge können endgültig gelöscht werden.";
// A permanent delete that the suite catalog turned into archiving again: something in the
// suite still refers to the item, so it stays.
inline constexpr std::string_view kClientStillInUse = "Der Kunde wird in der Suite noch verwendet und bleibt archiviert.";
inline constexpr std::string_view kProjectStillInUse =
    "Das Projekt wird in der Suite noch verwendet und bleibt archiviert.";

// The inputs as the store receives them: the name trimmed of white space (Unicode
// White_Space); a client's currency code that is empty or blank becomes absent, any other one
// stays as it came. Everything else passes unchanged.
ipc::ClientInput prepared_client_input(ipc::ClientInput input);
ipc::ProjectInput prepared_project_input(ipc::ProjectInput input);

// {"clients":[...],"projects":[...]} as JSON text, each list by name.
CommandResult<std::string> get_catalog(const state::AppState& state);
// The new client's id.
CommandResult<std::string> create_client(const state::AppState& state, const ipc::ClientInput& input);
CommandResult<void> update_client(const state::AppState& state, std::string_view client_id,
                                  const ipc::ClientInput& input);
// The new project's id; the project's client is the input's clientId.
CommandResult<std::string> create_project(const state::AppState& state, const ipc::ProjectInput& input);
// Moving to another client takes the project's uninvoiced entries along.
CommandResult<void> update_project(const state::AppState& state, std::string_view project_id,
                                   const ipc::ProjectInput& input);
// Creates the internal client and project in the interface language when missing; the
// internal project.
CommandResult<tavo_core::Project> ensure_internal_project(const state::AppState& state);

// Archive or delete, as the suite catalog decides.
CommandResult<ipc::DeleteOutcome> delete_client(const state::AppState& state, std::string_view client_id);
CommandResult<ipc::DeleteOutcome> delete_project(const state::AppState& state, std::string_view project_id);
// Brings an archived client or project back: first in the suite catalog, then locally.
CommandResult<void> restore_client(const state::AppState& state, std::string_view client_id);
CommandResult<void> restore_project(const state::AppState& state, std::string_view project_id);
// Retires an archived client or project again; success only when it is gone.
CommandResult<void> permanently_delete_client(const state::AppState& state, std::string_view client_id);
CommandResult<void> permanently_delete_project(const state::AppState& state, std::string_view project_id);

// What deleting the project with its entries would delete and keep; zeros for an unknown id.
CommandResult<ipc::ProjectDeletePlan> project_delete_plan(const state::AppState& state, std::string_view project_id);
// Deletes the project's uninvoiced entries (refused while one of its timers runs), then
// retires the project through the suite catalog.
CommandResult<ipc::DeleteOutcome> delete_project_and_entries(const state::AppState& state,
                                                            std::string_view project_id);

}  // namespace tavo_app::commands::catalog
