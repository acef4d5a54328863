#include "catalog_tx.hpp"

#include <string>
#include <utility>

#include "tavo_core/internal_client.hpp"
#include "tavo_core/time.hpp"
#include "ops/checks.hpp"
#include "ops/entries.hpp"
#include "ops/rows.hpp"
#include "tx_support.hpp"

namespace tavo_storage {

namespace {

namespace sqlite = zarvo_graph::sqlite;
using tavo_core::Instant;
using tavo_core::WebhookEvent;
using tx::ms;

constexpr std::string_view kInternalClientColor = "#7F82A6";
constexpr std::string_view kFirstClientColor = "#A6A8C4";

// The client input rule: a rounding mode only with an increment of 2 minutes or more.
void apply_client_input(const ClientInput& input, tavo_core::Client& client) {
  client.name = input.name;
  client.color = input.color;
  client.currency_code = input.currency_code;
  client.hourly_rate = input.hourly_rate;
  client.rounding_increment_minutes = input.rounding_increment_minutes;
  client.rounding_mode.reset();
  if (input.rounding_mode && input.rounding_increment_minutes >= 2) {
    client.rounding_mode = std::string(stored_text(*input.rounding_mode));
  }
}

tavo_core::Client new_client(std::string id, std::string name, Instant now) {
  tavo_core::Client client;
  client.id = std::move(id);
  client.name = std::move(name);
  client.is_active = true;
  client.created_at = now;
  client.updated_at = now;
  return client;
}

tavo_core::Project new_project(std::string id, std::string client_id, std::string name, bool billable_default, Instant now) {
  tavo_core::Project project;
  project.id = std::move(id);
  project.client_id = std::move(client_id);
  project.name = std::move(name);
  project.billable_default = billable_default;
  project.is_active = true;
  project.created_at = now;
  project.updated_at = now;
  return project;
}

}  // namespace

bool is_internal_project_id(std::string_view id) { return tx::same_id(id, kInternalProjectId); }

TxResult<ClientChange> create_client_tx(const Store& store, const SuiteContainer& container,
                                        const ClientInput& input, Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<ClientChange> {
    if (auto valid = ops::check_client_name(db, input.name, std::nullopt); !valid) {
      return tavo_core::err(std::move(valid).error());
    }
    TAVO_TRY(ops::check_currency_code(input.currency_code));
    tavo_core::Client client = new_client(new_record_id(), input.name, ms(now));
    apply_client_input(input, client);
    TAVO_TRY(ops::write_client(db, client));
    return ClientChange{client, {ChangeRecord{WebhookEvent::ClientCreated, client}}};
  });
}

TxResult<ClientChange> update_client_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                        const ClientInput& input, Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<ClientChange> {
    TAVO_ASSIGN_OR_RETURN(tavo_core::Client client, ops::require_client(db, id));
    if (tavo_core::is_internal_client_id(client.id)) return tavo_core::err(StoreError(ClientError::Internal));

    ClientUpdated updated;
    updated.previous_name = client.name;
    updated.previous_color = client.color.value_or("");
    updated.previous_hourly_rate = client.hourly_rate;
    if (auto valid = ops::check_client_name(db, input.name, std::string_view(client.id)); !valid) {
      return tavo_core::err(std::move(valid).error());
    }
    TAVO_TRY(ops::check_currency_code(input.currency_code));
    apply_client_input(input, client);
    client.updated_at = ms(now);
    TAVO_TRY(ops::write_client(db, client));
    updated.client = client;
    return ClientChange{std::move(client), {ChangeRecord{WebhookEvent::ClientUpdated, std::move(updated)}}};
  });
}

TxResult<ProjectChange> create_project_tx(const Store& store, const SuiteContainer& container,
                                          std::string_view client_id, const ProjectInput& input, Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<ProjectChange> {
    if (auto valid = ops::check_project_name(db, input.name, client_id, std::nullopt); !valid) {
      return tavo_core::err(std::move(valid).error());
    }
    TAVO_ASSIGN_OR_RETURN(auto client, ops::get_client(db, client_id));
    if (!client) return tavo_core::err(StoreError(ProjectError::ClientNotFound));

    tavo_core::Project project;
    project.id = new_record_id();
    apply_input(input, project);
    project.is_active = true;
    project.client_id = (client)->id;
    project.created_at = ms(now);
    project.updated_at = ms(now);
    TAVO_TRY(ops::write_project(db, project));
    return ProjectChange{project,
                         {ChangeRecord{WebhookEvent::ProjectCreated, ProjectWithClient{project, std::move(*client)}}}};
  });
}

TxResult<ProjectChange> update_project_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                          const std::optional<std::string>& new_client_id, const ProjectInput& input,
                                          Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<ProjectChange> {
    TAVO_ASSIGN_OR_RETURN(tavo_core::Project project, ops::require_project(db, id));

    ProjectUpdated updated;
    updated.previous_name = project.name.value_or("");
    updated.previous_description = project.project_description.value_or("");
    updated.previous_hourly_rate = project.hourly_rate;

    const Instant stamp = ms(now);
    if (new_client_id && !new_client_id->empty() && !tx::same_id(*new_client_id, project.client_id)) {
      if (is_internal_project_id(project.id)) return tavo_core::err(StoreError(ClientError::Internal));
      TAVO_ASSIGN_OR_RETURN(auto client, ops::get_client(db, *new_client_id));
      if (!client) return tavo_core::err(StoreError(ProjectError::ClientNotFound));
      project.client_id = (client)->id;
      // Invoiced entries keep the client they were billed for.
      TAVO_TRY(tx::run(db,
                           "UPDATE time_entry SET client_id = ?1, updated_at = ?2\n"
                           "                         WHERE project_id = ?3 AND (zg_invoice_ref IS NULL OR zg_invoice_ref = '')",
                           project.client_id, tavo_core::format_db_timestamp(stamp), project.id));
      if (tavo_core::is_internal_client_id(project.client_id)) {
        TAVO_TRY(tx::run(db,
                                "UPDATE time_entry SET billable = 0 WHERE project_id = ?1 AND (zg_invoice_ref IS NULL "
                                "OR zg_invoice_ref = '')",
                                project.id));
      }
    }

    apply_input(input, project);
    if (auto valid = ops::check_project_name(db, input.name, project.client_id, std::string_view(project.id)); !valid) {
      return tavo_core::err(std::move(valid).error());
    }
    project.updated_at = stamp;
    TAVO_TRY(ops::write_project(db, project));

    if (!project.client_id.empty()) {
      TAVO_ASSIGN_OR_RETURN(auto client, ops::get_client(db, project.client_id));
      updated.client = std::move(client);
    }
    updated.project = project;
    return ProjectChange{std::move(project), {ChangeRecord{WebhookEvent::ProjectUpdated, std::move(updated)}}};
  });
}

TxResult<tavo_core::Client> restore_client_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                   Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<tavo_core::Client> {
    TAVO_ASSIGN_OR_RETURN(auto client, ops::require_client(db, id));
    client.is_active = true;
    client.updated_at = ms(now);
    TAVO_TRY(ops::write_client(db, client));
    return client;
  });
}

TxResult<tavo_core::Project> restore_project_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                     Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<tavo_core::Project> {
    TAVO_ASSIGN_OR_RETURN(auto project, ops::require_project(db, id));
    project.is_active = true;
    project.updated_at = ms(now);
    TAVO_TRY(ops::write_project(db, project));
    return project;
  });
}

TxResult<ClientAndProject> ensure_internal_area_tx(const Store& store, const SuiteContainer& container,
                                                   const std::string& client_name, const std::string& project_name,
                                                   Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<ClientAndProject> {
    std::vector<ChangeRecord> changes;
    TAVO_ASSIGN_OR_RETURN(auto stored_client, ops::get_client(db, tavo_core::kInternalClientId));
    tavo_core::Client client;
    if (!stored_client) {
      client = new_client(std::string(tavo_core::kInternalClientId), client_name, now);
      client.color = std::string(kInternalClientColor);
      TAVO_TRY(ops::write_client(db, client));
      changes.push_back(ChangeRecord{WebhookEvent::ClientCreated, client});
    } else {
      client = std::move(*stored_client);
      if (!client.is_active) {
        client.is_active = true;
        client.updated_at = now;
        TAVO_TRY(ops::write_client(db, client));
        changes.push_back(ChangeRecord{WebhookEvent::ClientUpdated,
                                       ClientUpdated{client, client.name, client.color.value_or(""), client.hourly_rate}});
      }
    }

    TAVO_ASSIGN_OR_RETURN(auto stored_project, ops::get_project(db, kInternalProjectId));
    tavo_core::Project project;
    bool created = false;
    bool reactivated = false;
    if (!stored_project) {
      project = new_project(std::string(kInternalProjectId), client.id, project_name, false, now);
      TAVO_TRY(ops::write_project(db, project));
      created = true;
    } else {
      project = std::move(*stored_project);
      if (!project.is_active) {
        project.is_active = true;
        project.updated_at = now;
        TAVO_TRY(ops::write_project(db, project));
        reactivated = true;
      }
    }

    TAVO_ASSIGN_OR_RETURN(auto reread, ops::get_project(db, kInternalProjectId));
    if (reread) project = std::move(*reread);
    if (created) changes.push_back(ChangeRecord{WebhookEvent::ProjectCreated, ProjectWithClient{project, client}});
    if (reactivated) {
      changes.push_back(ChangeRecord{WebhookEvent::ProjectUpdated,
                                     ProjectUpdated{project, project.name.value_or(""),
                                                    project.project_description.value_or(""), project.hourly_rate,
                                                    client}});
    }
    return ClientAndProject{std::move(client), std::move(project), std::move(changes)};
  });
}

TxResult<ClientAndProject> create_client_with_project_tx(const Store& store, const SuiteContainer& container,
                                                         const std::string& client_name, double hourly_rate,
                                                         const std::string& project_name, Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<ClientAndProject> {
    // The same rules as any new client: a second "Acme" is refused, not written beside the first.
    if (auto valid = ops::check_client_name(db, client_name, std::nullopt); !valid) {
      return tavo_core::err(std::move(valid).error());
    }
    tavo_core::Client client = new_client(new_record_id(), client_name, ms(now));
    client.color = std::string(kFirstClientColor);
    client.hourly_rate = hourly_rate;
    TAVO_TRY(ops::write_client(db, client));
    tavo_core::Project project = new_project(new_record_id(), client.id, project_name, true, ms(now));
    TAVO_TRY(ops::write_project(db, project));
    std::vector<ChangeRecord> changes{ChangeRecord{WebhookEvent::ClientCreated, client},
                                      ChangeRecord{WebhookEvent::ProjectCreated, ProjectWithClient{project, client}}};
    return ClientAndProject{std::move(client), std::move(project), std::move(changes)};
  });
}

TxResult<std::monostate> save_project_row_tx(const Store& store, const SuiteContainer& container, const tavo_core::Project& project) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) { return ops::write_project(db, project); });
}

TxResult<DeletedProjectEntries> delete_project_and_entries_tx(const Store& store, const SuiteContainer& container,
                                                              std::string_view project_id) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<DeletedProjectEntries> {
    TAVO_ASSIGN_OR_RETURN(auto entries, tx::query_entries(db, " FROM time_entry WHERE project_id = ?1 COLLATE NOCASE", project_id));
    for (const auto& entry : entries) {
      if (entry.is_running) {
        return tavo_core::err(StoreError(TimeEntryError::validation_failed("A timer of this project is running")));
      }
    }
    DeletedProjectEntries out;
    for (const auto& entry : entries) {
      if (tavo_core::is_invoiced(entry)) continue;  // invoiced entries stay with the project
      TAVO_ASSIGN_OR_RETURN(auto loaded, ops::entry_with_relations(db, entry));
      if (auto deleted = tx::run(db, "DELETE FROM time_entry WHERE id = ?1", entry.id); !deleted) {
        return tavo_core::err(std::move(deleted).error());
      }
      out.changes.push_back(tx::entry_change(WebhookEvent::TimeEntryDeleted, std::move(loaded)));
      out.ids.push_back(entry.id);
    }
    return out;
  });
}

}  // namespace tavo_storage
