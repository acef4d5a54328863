// The catalog commands: listing, creating and changing clients and projects, archiving,
// restoring and deleting them through the suite catalog, and deleting a project with its
// entries. A write's change records go to the webhooks before the snapshot is asked for.

#include "tavo_app/commands/catalog.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "commands/wrappers.hpp"
#include "json/json_fields.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/diagnostic.hpp"
#include "tavo_app/ipc/catalog_json.hpp"
#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/orchestrator/internal_area.hpp"
#include "tavo_app/orchestrator/webhooks.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/store.hpp"
#include "zarvo_graph/catalog.hpp"
#include "zarvo_graph/catalog/lifecycle.hpp"
#include "zarvo_graph/core_store/core_store.hpp"

namespace tavo_app::commands::catalog {

namespace {

using tavo_core::err;

// The suite catalog's name of a local row: its suite reference when it has one, else its own
// id, in lower case (the URN builders lower-case it).
std::string_view catalog_reference(const std::optional<std::string>& suite_ref, const std::string& id) {
  return suite_ref && !suite_ref->empty() ? std::string_view(*suite_ref) : std::string_view(id);
}

// A core store failure as the user reads it: the catalog's German refusal of an item deleted
// suite-wide as it stands, any other failure as the suite store's English text.
std::string core_failure_text(const zarvo_graph::GraphError& error) {
  if (error.kind() == zarvo_graph::GraphError::Kind::StoreUnavailable &&
      error.text() == zarvo_graph::catalog::kDeletedSuiteWide) {
    return error.text();
  }
  return error.message();
}

std::string trimmed(const std::string& text) { return std::string(tavo_core::unicode::trim(text)); }

// What every successful write does before it answers: webhooks first, so deliveries are queued
// when the windows see the change, then the snapshot.
void announce(const state::AppState& state, const std::vector<tavo_storage::ChangeRecord>& changes) {
  orchestrator::dispatch_webhooks(state, changes);
  state.request_snapshot(true);
}

enum class Kind { client, project };

std::string_view kind_name(Kind kind) { return kind == Kind::client ? "client" : "project"; }

CommandResult<ipc::DeleteOutcome> retire(const services::SuiteServices& suite, Kind kind, std::string_view id) {
  return kind == Kind::client ? suite.sync->retire_client_organization(id) : suite.sync->retire_project_engagement(id);
}

CommandResult<ipc::DeleteOutcome> delete_item(const state::AppState& state, Kind kind, std::string_view id) {
  const auto suite = state.suite();
  if (!suite || !suite->sync) return err(std::string(kCatalogUnavailableRetry));
  auto outcome = retire(*suite, kind, id);
  if (!outcome) return err(std::move(outcome).error());
  tavo_core::log::info(kLogTarget, "{} {}: {}", kind_name(kind), id, diagnostic(*outcome));
  state.request_snapshot(true);
  return *outcome;
}

// The row's catalog reference, "not found" for an absent row, or the store's text.
CommandResult<std::string> restore_reference(const state::AppState& state, Kind kind, std::string_view id) {
  if (kind == Kind::client) {
    auto row = state.store().get_client(id);
    if (!row) return err(state.store_error_text(row.error()));
    if (!*row) return err(std::string(kClientNotFound));
    return std::string(catalog_reference((*row)->zg_org_id, (*row)->id));
  }
  auto row = state.store().get_project(id);
  if (!row) return err(state.store_error_text(row.error()));
  if (!*row) return err(std::string(kProjectNotFound));
  return std::string(catalog_reference((*row)->zg_engagement_id, (*row)->id));
}

CommandResult<void> restore_item(const state::AppState& state, Kind kind, std::string_view id) {
  const auto suite = state.suite();
  if (!suite) return err(std::string(kCatalogUnavailable));
  TAVO_ASSIGN_OR_RETURN(const std::string reference, restore_reference(state, kind, id));
  {
    auto core = zarvo_graph::core_store::CoreStore::open(suite->container);
    if (!core) return err(core.error().message());
    const auto urn = kind == Kind::client ? zarvo_graph::catalog::organization_urn(reference)
                                          : zarvo_graph::catalog::engagement_urn(reference);
    if (auto restored = core->restore_catalog_item(urn); !restored) return err(core_failure_text(restored.error()));
  }
  // The catalog item is active again from here on, and the suite sync brings the local row
  // in line with it: a failed local write does not undo the restore, so it is logged, not
  // answered.
  const auto now = state.clock().utc_now();
  std::optional<tavo_storage::StoreError> local_failure;
  if (kind == Kind::client) {
    if (auto local = state.store().restore_client(id, now); !local) local_failure = std::move(local).error();
  } else {
    if (auto local = state.store().restore_project(id, now); !local) local_failure = std::move(local).error();
  }
  if (local_failure) {
    tavo_core::log::warn(kLogTarget, "{} {} restored in the suite catalog, not yet locally: {}", kind_name(kind), id,
                         local_failure->message());
  }
  state.request_snapshot(true);
  return {};
}

CommandResult<void> permanently_delete_item(const state::AppState& state, Kind kind, std::string_view id) {
  // An absent row passes: the retire operation reports it.
  std::optional<bool> active;
  if (kind == Kind::client) {
    auto row = state.store().get_client(id);
    if (!row) return err(state.store_error_text(row.error()));
    if (*row) active = (*row)->is_active;
  } else {
    auto row = state.store().get_project(id);
    if (!row) return err(state.store_error_text(row.error()));
    if (*row) active = (*row)->is_active;
  }
  if (active.value_or(false)) return err(std::string(kOnlyArchived));
  const auto suite = state.suite();
  if (!suite || !suite->sync) return err(std::string(kCatalogUnavailableRetry));
  auto outcome = retire(*suite, kind, id);
  if (!outcome) return err(std::move(outcome).error());
  state.request_snapshot(true);
  // The catalog archives again what the suite still refers to; the row is not gone then, and
  // the user must not read it as deleted.
  if (*outcome == ipc::DeleteOutcome::archived) {
    return err(std::string(kind == Kind::client ? kClientStillInUse : kProjectStillInUse));
  }
  return {};
}

}  // namespace

ipc::ClientInput prepared_client_input(ipc::ClientInput input) {
  input.name = trimmed(input.name);
  if (input.currency_code && tavo_core::unicode::trim(*input.currency_code).empty()) input.currency_code.reset();
  return input;
}

ipc::ProjectInput prepared_project_input(ipc::ProjectInput input) {
  input.name = trimmed(input.name);
  return input;
}

CommandResult<std::string> get_catalog(const state::AppState& state) {
  auto clients = state.store().list_clients();
  if (!clients) return err(state.store_error_text(clients.error()));
  auto projects = state.store().list_projects();
  if (!projects) return err(state.store_error_text(projects.error()));
  return ipc::catalog_result_text(*clients, *projects);
}

CommandResult<std::string> create_client(const state::AppState& state, const ipc::ClientInput& input) {
  auto created = state.store().create_client(prepared_client_input(input), state.clock().utc_now());
  if (!created) return err(state.store_error_text(created.error()));
  announce(state, created->changes);
  return std::move(created->client.id);
}

CommandResult<void> update_client(const state::AppState& state, std::string_view client_id,
                                  const ipc::ClientInput& input) {
  auto updated = state.store().update_client(client_id, prepared_client_input(input), state.clock().utc_now());
  if (!updated) return err(state.store_error_text(updated.error()));
  announce(state, updated->changes);
  return {};
}

CommandResult<std::string> create_project(const state::AppState& state, const ipc::ProjectInput& input) {
  const auto prepared = prepared_project_input(input);
  auto created = state.store().create_project(prepared.client_id, prepared, state.clock().utc_now());
  if (!created) return err(state.store_error_text(created.error()));
  announce(state, created->changes);
  return std::move(created->project.id);
}

CommandResult<void> update_project(const state::AppState& state, std::string_view project_id,
                                   const ipc::ProjectInput& input) {
  const auto prepared = prepared_project_input(input);
  auto updated = state.store().update_project(project_id, std::optional<std::string>(prepared.client_id), prepared,
                                              state.clock().utc_now());
  if (!updated) return err(state.store_error_text(updated.error()));
  announce(state, updated->changes);
  return {};
}

CommandResult<tavo_core::Project> ensure_internal_project(const state::AppState& state) {
  auto area = orchestrator::ensure_internal_area(state);
  if (!area) return err(state.store_error_text(area.error()));
  // Rows it created or brought back are news like any other client or project.
  if (!area->changes.empty()) announce(state, area->changes);
  return std::move(area->project);
}

CommandResult<ipc::DeleteOutcome> delete_client(const state::AppState& state, std::string_view client_id) {
  return delete_item(state, Kind::client, client_id);
}

CommandResult<ipc::DeleteOutcome> delete_project(const state::AppState& state, std::string_view project_id) {
  return delete_item(state, Kind::project, project_id);
}

CommandResult<void> restore_client(const state::AppState& state, std::string_view client_id) {
  return restore_item(state, Kind::client, client_id);
}

CommandResult<void> restore_project(const state::AppState& state, std::string_view project_id) {
  return restore_item(state, Kind::project, project_id);
}

CommandResult<void> permanently_delete_client(const state::AppState& state, std::string_view client_id) {
  return permanently_delete_item(state, Kind::client, client_id);
}

CommandResult<void> permanently_delete_project(const state::AppState& state, std::string_view project_id) {
  return permanently_delete_item(state, Kind::project, project_id);
}

CommandResult<ipc::ProjectDeletePlan> project_delete_plan(const state::AppState& state, std::string_view project_id) {
  auto entries = state.store().project_entries(project_id, std::nullopt);
  if (!entries) return err(state.store_error_text(entries.error()));
  ipc::ProjectDeletePlan plan;
  for (const auto& entry : *entries) {
    plan.running = plan.running || entry.is_running;
    if (tavo_core::is_invoiced(entry)) {
      ++plan.keep_count;
      continue;
    }
    ++plan.delete_count;
    plan.delete_minutes += static_cast<std::int64_t>(entry.duration.value_or(0));
  }
  return plan;
}

CommandResult<ipc::DeleteOutcome> delete_project_and_entries(const state::AppState& state,
                                                            std::string_view project_id) {
  const auto suite = state.suite();
  if (!suite || !suite->sync) return err(std::string(kCatalogUnavailableRetry));
  auto deleted = state.store().delete_project_and_entries(project_id);
  if (!deleted) {
    const auto* refusal = deleted.error().time_entry();
    if (refusal && refusal->kind == tavo_storage::TimeEntryError::Kind::ValidationFailed) {
      return err(state.translate_with_args("main.projects.delete.running"));
    }
    return err(state.store_error_text(deleted.error()));
  }
  orchestrator::dispatch_webhooks(state, deleted->changes);
  tavo_core::log::info(kLogTarget, "project {}: {} entries deleted before retiring", project_id, deleted->ids.size());
  auto outcome = suite->sync->retire_project_engagement(project_id);
  if (!outcome) {
    // The entries are gone whatever the catalog says; the windows must show that, and the
    // project itself is still there, which the answer says.
    tavo_core::log::warn(kLogTarget, "project {}: {} entries deleted, the project not retired: {}", project_id,
                         deleted->ids.size(), outcome.error());
    if (!deleted->ids.empty()) state.request_snapshot(true);
    return err(std::move(outcome).error());
  }
  tavo_core::log::info(kLogTarget, "project {}: {}", project_id, diagnostic(*outcome));
  state.request_snapshot(true);
  return *outcome;
}

namespace {

constexpr auto kGetCatalog = wrap::command(wrap::free_answer("Catalog"), wrap::state);
Outcome body_get_catalog(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kGetCatalog));
  auto listing = get_catalog(*std::get<0>(args));
  if (!listing) return wrap::rejection(std::move(listing).error());
  return std::move(listing).value();
}

constexpr auto kCreateClient = wrap::command(wrap::answer<std::string>, wrap::state,
                                             wrap::arg<ipc::ClientInput>("input"));
Outcome body_create_client(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kCreateClient));
  auto& [state, input] = args;
  return kCreateClient.reply(create_client(*state, input));
}

constexpr auto kUpdateClient = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("clientId"),
                                             wrap::arg<ipc::ClientInput>("input"));
Outcome body_update_client(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kUpdateClient));
  auto& [state, client_id, input] = args;
  return kUpdateClient.reply(update_client(*state, client_id, input));
}

constexpr auto kCreateProject = wrap::command(wrap::answer<std::string>, wrap::state,
                                              wrap::arg<ipc::ProjectInput>("input"));
Outcome body_create_project(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kCreateProject));
  auto& [state, input] = args;
  return kCreateProject.reply(create_project(*state, input));
}

constexpr auto kUpdateProject = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("projectId"),
                                              wrap::arg<ipc::ProjectInput>("input"));
Outcome body_update_project(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kUpdateProject));
  auto& [state, project_id, input] = args;
  return kUpdateProject.reply(update_project(*state, project_id, input));
}

constexpr auto kEnsureInternalProject = wrap::command(wrap::free_answer("Project"), wrap::state);
Outcome body_ensure_internal_project(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kEnsureInternalProject));
  auto project = ensure_internal_project(*std::get<0>(args));
  if (!project) return wrap::rejection(std::move(project).error());
  return json_fields::compact(ipc::project_json(*project));
}

constexpr auto kDeleteClient = wrap::command(wrap::answer<ipc::DeleteOutcome>, wrap::state,
                                             wrap::arg<std::string>("clientId"));
Outcome body_delete_client(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kDeleteClient));
  auto& [state, id] = args;
  return kDeleteClient.reply(delete_client(*state, id));
}

constexpr auto kDeleteProject = wrap::command(wrap::answer<ipc::DeleteOutcome>, wrap::state,
                                              wrap::arg<std::string>("projectId"));
Outcome body_delete_project(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kDeleteProject));
  auto& [state, id] = args;
  return kDeleteProject.reply(delete_project(*state, id));
}

constexpr auto kRestoreClient = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("clientId"));
Outcome body_restore_client(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kRestoreClient));
  auto& [state, id] = args;
  return kRestoreClient.reply(restore_client(*state, id));
}

constexpr auto kRestoreProject = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("projectId"));
Outcome body_restore_project(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kRestoreProject));
  auto& [state, id] = args;
  return kRestoreProject.reply(restore_project(*state, id));
}

constexpr auto kPermanentlyDeleteClient = wrap::command(wrap::answer<void>, wrap::state,
                                                        wrap::arg<std::string>("clientId"));
Outcome body_permanently_delete_client(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kPermanentlyDeleteClient));
  auto& [state, id] = args;
  return kPermanentlyDeleteClient.reply(permanently_delete_client(*state, id));
}

constexpr auto kPermanentlyDeleteProject = wrap::command(wrap::answer<void>, wrap::state,
                                                         wrap::arg<std::string>("projectId"));
Outcome body_permanently_delete_project(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kPermanentlyDeleteProject));
  auto& [state, id] = args;
  return kPermanentlyDeleteProject.reply(permanently_delete_project(*state, id));
}

constexpr auto kProjectDeletePlan = wrap::command(wrap::answer<ipc::ProjectDeletePlan>, wrap::state,
                                                  wrap::arg<std::string>("projectId"));
Outcome body_project_delete_plan(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kProjectDeletePlan));
  auto& [state, id] = args;
  auto plan = project_delete_plan(*state, id);
  if (!plan) return wrap::rejection(std::move(plan).error());
  return kProjectDeletePlan.reply(*plan);
}

constexpr auto kDeleteProjectAndEntries = wrap::command(wrap::answer<ipc::DeleteOutcome>, wrap::state,
                                                        wrap::arg<std::string>("projectId"));
Outcome body_delete_project_and_entries(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kDeleteProjectAndEntries));
  auto& [state, id] = args;
  return kDeleteProjectAndEntries.reply(delete_project_and_entries(*state, id));
}

using enum Executor;

constexpr CommandRow kRows[] = {
    // The panel's new-project form offers "Add client …", whose form creates the client.
    {"create_client", sync, kMain | kPanel, kCreateClient.signature(), body_create_client},
    {"create_project", sync, kMain | kPanel, kCreateProject.signature(), body_create_project},
    {"delete_client", sync, kMain, kDeleteClient.signature(), body_delete_client},
    {"delete_project", sync, kMain, kDeleteProject.signature(), body_delete_project},
    {"delete_project_and_entries", sync, kMain, kDeleteProjectAndEntries.signature(), body_delete_project_and_entries},
    {"ensure_internal_project", sync, kMain | kPanel, kEnsureInternalProject.signature(), body_ensure_internal_project},
    {"get_catalog", sync, kMain | kPanel, kGetCatalog.signature(), body_get_catalog},
    {"permanently_delete_client", sync, kMain, kPermanentlyDeleteClient.signature(), body_permanently_delete_client},
    {"permanently_delete_project", sync, kNoWindow, kPermanentlyDeleteProject.signature(), body_permanently_delete_project},
    {"project_delete_plan", sync, kMain, kProjectDeletePlan.signature(), body_project_delete_plan},
    {"restore_client", sync, kMain, kRestoreClient.signature(), body_restore_client},
    {"restore_project", sync, kMain, kRestoreProject.signature(), body_restore_project},
    {"update_client", sync, kMain, kUpdateClient.signature(), body_update_client},
    {"update_project", sync, kMain, kUpdateProject.signature(), body_update_project},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::catalog
