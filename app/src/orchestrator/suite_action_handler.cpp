#include "tavo_app/orchestrator/suite_action_handler.hpp"

#include <utility>

#include "tavo_app/orchestrator/install_gate.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/orchestrator/webhooks.hpp"
#include "tavo_app/services/suite_services.hpp"
#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/surface/surface.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_zarvo/sync/service.hpp"

namespace tavo_app::orchestrator {

namespace {

using tavo_core::err;
using tavo_zarvo::worker::HandlerResult;
using tavo_zarvo::worker::SuiteActionError;
using Kind = SuiteActionError::Kind;

// The state for one operation; none once the program is closing.
HandlerResult<std::shared_ptr<const state::AppState>> action_app_state(const std::weak_ptr<const state::AppState>& weak) {
  auto state = weak.lock();
  if (!state) return err(SuiteActionError::failed(std::string(tavo_zarvo::worker::kShuttingDown)));
  return state;
}

tavo_core::Err<SuiteActionError> store_failure(const tavo_storage::StoreError& error) {
  return err(SuiteActionError::failed(error.message()));
}

HandlerResult<std::string> start_project_timer(const std::weak_ptr<const state::AppState>& weak,
                                               const std::string& project_id, const std::string& description,
                                               timers::StartMode mode) {
  TAVO_ASSIGN_OR_RETURN(const auto state, action_app_state(weak));
  auto project = state->store().get_project(project_id);
  if (!project || !*project) return err(SuiteActionError(Kind::ProjectNotFound));
  timers::TimerStartParams params;
  params.project_id = project_id;
  params.description = description;
  params.mode = mode;
  params.source = timers::StartSource::mcp;
  auto started = timers::start_timer(*state, std::move(params));
  if (!started) return err(SuiteActionError::failed(std::move(started).error()));
  return std::move(started).value();
}

}  // namespace

HandlerResult<std::vector<tavo_core::Project>> AppActionHandler::list_active_projects() const {
  TAVO_ASSIGN_OR_RETURN(const auto state, action_app_state(state_));
  auto projects = state->store().active_projects(std::nullopt);
  if (!projects) return store_failure(projects.error());
  return std::move(projects).value();
}

HandlerResult<std::vector<tavo_core::Client>> AppActionHandler::list_active_clients() const {
  TAVO_ASSIGN_OR_RETURN(const auto state, action_app_state(state_));
  auto clients = state->store().active_clients();
  if (!clients) return store_failure(clients.error());
  return std::move(clients).value();
}

HandlerResult<std::vector<std::optional<std::string>>> AppActionHandler::running_timer_project_names() const {
  TAVO_ASSIGN_OR_RETURN(const auto state, action_app_state(state_));
  auto running = state->store().running_entries();
  if (!running) return store_failure(running.error());
  std::vector<std::optional<std::string>> names;
  for (const auto& entry : *running) {
    std::optional<std::string> name;
    // A project that cannot be read has no name here; the list itself still answers.
    if (entry.project_id) {
      if (auto project = state->store().get_project(*entry.project_id); project && *project) name = (*project)->name;
    }
    names.push_back(std::move(name));
  }
  return names;
}

HandlerResult<void> AppActionHandler::open_panel() const {
  TAVO_ASSIGN_OR_RETURN(const auto state, action_app_state(state_));
  if (auto surface = state->host().app->surface()) {
    surface::PanelEvent show;
    show.kind = surface::PanelEvent::Kind::Ensure;
    show.reason = surface::ShowReason::DeepLink;
    surface->dispatch_panel(show);
  }
  return {};
}

HandlerResult<std::string> AppActionHandler::start_timer(const std::string& project_id,
                                                         const std::string& description) const {
  return start_project_timer(state_, project_id, description, timers::StartMode::replace);
}

HandlerResult<std::string> AppActionHandler::start_parallel_timer(const std::string& project_id,
                                                                  const std::string& description) const {
  return start_project_timer(state_, project_id, description, timers::StartMode::parallel);
}

HandlerResult<void> AppActionHandler::stop_timer(const std::string& entry_id) const {
  TAVO_ASSIGN_OR_RETURN(const auto state, action_app_state(state_));
  const std::string_view id = tavo_core::unicode::trim(entry_id);
  if (id.empty()) {
    if (auto stopped = timers::stop_all(*state); !stopped) return err(SuiteActionError::failed(stopped.error()));
    return {};
  }
  auto entry = state->store().get_entry(id);
  if (!entry) return store_failure(entry.error());
  if (!*entry || !(*entry)->is_running) return err(SuiteActionError(Kind::EntryNotRunning));
  if (auto stopped = timers::stop_timer_at(*state, (*entry)->id, std::nullopt); !stopped)
    return err(SuiteActionError::failed(stopped.error()));
  return {};
}

HandlerResult<std::string> AppActionHandler::add_entry(const tavo_zarvo::worker::ActionNewEntry& entry) const {
  TAVO_ASSIGN_OR_RETURN(const auto state, action_app_state(state_));
  auto created = state->store().log_time_for_project(entry.project_id, entry.description, entry.notes, entry.start,
                                                     entry.end, entry.billable, state->clock().utc_now());
  if (!created) return store_failure(created.error());
  dispatch_webhooks(*state, created->changes);
  state->request_snapshot(true);
  return std::move(created->entry.entry.id);
}

HandlerResult<std::string> AppActionHandler::create_project(const tavo_zarvo::worker::ActionNewProject& project) const {
  TAVO_ASSIGN_OR_RETURN(const auto state, action_app_state(state_));
  tavo_storage::ProjectInput input;
  input.client_id = project.client_id;
  input.name = project.name;
  input.project_description = project.description;
  input.hourly_rate = project.hourly_rate.value_or(0.0);
  auto created = state->store().create_project(project.client_id, input, state->clock().utc_now());
  if (!created) return store_failure(created.error());
  dispatch_webhooks(*state, created->changes);
  state->request_snapshot(true);
  return std::move(created->project.id);
}

HandlerResult<std::string> AppActionHandler::edit_entry(const tavo_zarvo::worker::ActionEntryEdit& edit) const {
  TAVO_ASSIGN_OR_RETURN(const auto state, action_app_state(state_));
  tavo_storage::SuiteEntryEdit changes{edit.project_id, edit.description, edit.notes, edit.start, edit.end,
                                       edit.billable};
  std::optional<tavo_storage::StoreResult<tavo_storage::SuiteEditedEntry>> written;
  {
    // The install gate is held for the write only.
    auto guard = acquire_entry_guard(*state, edit.entry_id);
    if (!guard) return err(SuiteActionError::failed(std::move(guard).error()));
    written = state->store().edit_entry_from_suite(edit.entry_id, changes, state->clock().utc_now());
  }
  auto& edited = *written;
  if (!edited) {
    const auto& error = edited.error();
    if (error.kind() == tavo_storage::StoreError::Kind::InvoicedLocked) return err(SuiteActionError(Kind::EntryInvoiced));
    if (const auto* entry = error.time_entry(); entry && entry->kind == tavo_storage::TimeEntryError::Kind::NotFound)
      return err(SuiteActionError(Kind::EntryNotFound));
    return store_failure(error);
  }
  dispatch_webhooks(*state, edited->changes);
  if (edited->project_named) {
    if (const auto suite = state->suite(); suite && suite->uplift)
      suite->uplift->align_for_edges(edited->entry.entry.id, edited->engagement_id);
  }
  state->request_snapshot(true);
  return std::move(edited->entry.entry.id);
}

}  // namespace tavo_app::orchestrator
