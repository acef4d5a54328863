#include "entry_tx.hpp"

#include <set>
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

StoreResult<std::vector<std::string>> entry_ids(sqlite::Connection& db) {
  TAVO_ASSIGN_OR_RETURN(auto statement, db.prepare("SELECT id FROM time_entry"));
  std::vector<std::string> ids;
  while (true) {
    TAVO_ASSIGN_OR_RETURN(const bool row, statement.step());
    if (!row) return ids;
    ids.push_back(statement.get_text(0));
  }
}
using tavo_core::Instant;
using tavo_core::WebhookEvent;
using tx::entry_change;
using tavo_core::is_invoiced;
using tx::ms;

// The start of a timer: a new running entry, not manual, the project's billable default.
StoreResult<EntryWithRelations> start_running_entry(sqlite::Connection& db, std::string_view client_id,
                                                    std::string_view project_id, const std::string& description,
                                                    Instant start, Instant now) {
  return ops::build_entry_for(db, client_id, project_id, description, start, std::nullopt, 0, false, std::nullopt,
                              std::nullopt, now);
}

// The same with the client and project already read in this transaction.
StoreResult<EntryWithRelations> start_running_entry(sqlite::Connection& db, tavo_core::Client client,
                                                    tavo_core::Project project, const std::string& description,
                                                    Instant start, Instant now) {
  return ops::build_entry_with(db, std::move(client), std::move(project), description, start, std::nullopt, 0, false,
                               std::nullopt, std::nullopt, now);
}

StartedEntry started(EntryWithRelations entry, std::vector<tavo_core::TimeEntry> stopped) {
  StartedEntry out;
  out.changes.push_back(entry_change(WebhookEvent::TimeEntryStarted, entry));
  out.entry = std::move(entry);
  out.stopped = std::move(stopped);
  return out;
}

// Notes that are blank after trimming are stored as none; others verbatim.
std::optional<std::string> non_blank(const std::optional<std::string>& notes) {
  if (!notes || tx::trim(*notes).empty()) return std::nullopt;
  return notes;
}

}  // namespace

TxResult<StartedEntry> insert_new_entry_tx(const Store& store, const SuiteContainer& container,
                                           std::string_view client_id, std::string_view project_id,
                                           const std::string& description, Instant start, Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<StartedEntry> {
    TAVO_ASSIGN_OR_RETURN(auto entry, start_running_entry(db, client_id, project_id, description, start, now));
    return started(std::move(entry), {});
  });
}

TxResult<StartedEntry> start_entry_replacing_tx(const Store& store, const SuiteContainer& container,
                                                std::string_view client_id, std::string_view project_id,
                                                const std::string& description, Instant start,
                                                Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<StartedEntry> {
    // Both are checked before anything is stopped.
    TAVO_ASSIGN_OR_RETURN(auto client, ops::get_client(db, client_id));
    if (!client) return tavo_core::err(StoreError(TimeEntryError::Kind::ClientOrProjectNotFound));
    TAVO_ASSIGN_OR_RETURN(auto project, ops::get_project(db, project_id));
    if (!project) return tavo_core::err(StoreError(TimeEntryError::Kind::ClientOrProjectNotFound));

    TAVO_ASSIGN_OR_RETURN(auto stopped, ops::stop_all_running_at(db, now));
    // Stopping touches entries only: the client and project just read are still current.
    TAVO_ASSIGN_OR_RETURN(auto entry,
                          start_running_entry(db, std::move(*client), std::move(*project), description, start, now));
    return started(std::move(entry), std::move(stopped));
  });
}

TxResult<UpsertedEntry> upsert_entry_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                        const std::string& description, Instant start, Instant end, Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<UpsertedEntry> {
    TAVO_ASSIGN_OR_RETURN(auto existing, ops::get_entry(db, id));
    if (existing) return UpsertedEntry{std::move(*existing), false, {}};

    tavo_core::TimeEntry entry;
    entry.id = std::string(id);
    entry.entry_description = description;
    entry.start_time = ms(start);
    entry.end_time = ms(end);
    entry.duration = ops::minutes_between_clamped(*entry.start_time, *entry.end_time);
    entry.is_running = false;
    entry.is_manual = true;
    entry.billable = false;
    entry.created_at = ms(now);
    entry.updated_at = ms(now);
    TAVO_TRY(ops::write_entry(db, entry));
    UpsertedEntry out{entry, true, {}};
    out.changes.push_back(entry_change(WebhookEvent::TimeEntryCreated, EntryWithRelations{std::move(entry), {}, {}}));
    return out;
  });
}

TxResult<EntryChange> end_entry_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                   Instant end, Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<EntryChange> {
    TAVO_ASSIGN_OR_RETURN(auto ended, ops::end_entry_at(db, id, end, now));
    EntryChange out;
    out.changes.push_back(entry_change(WebhookEvent::TimeEntryStopped, ended));
    out.changes.push_back(entry_change(WebhookEvent::TimeEntryCreated, ended));
    out.entry = std::move(ended);
    return out;
  });
}

TxResult<AssignedEntry> assign_entry_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                        std::string_view project_id, std::optional<bool> billable,
                                        bool emit_created, Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<AssignedEntry> {
    TAVO_ASSIGN_OR_RETURN(auto entry, ops::require_entry(db, id));
    // An invoiced entry keeps the project it was billed under.
    if (is_invoiced(entry)) return tavo_core::err(StoreError::invoiced_locked());
    TAVO_ASSIGN_OR_RETURN(auto project, ops::get_project(db, project_id));
    if (!project) return tavo_core::err(StoreError(TimeEntryError::Kind::ClientOrProjectNotFound));

    entry.project_id = (project)->id;
    entry.client_id = tx::client_id_of(*project);
    entry.billable = billable.value_or((project)->billable_default);
    entry.updated_at = ms(now);
    TAVO_TRY(ops::write_entry(db, entry));
    TAVO_ASSIGN_OR_RETURN(auto loaded, ops::entry_with_relations(db, entry));

    AssignedEntry out;
    out.engagement_id = (project)->zg_engagement_id;
    if (emit_created) out.changes.push_back(entry_change(WebhookEvent::TimeEntryCreated, loaded));
    out.entry = std::move(loaded);
    return out;
  });
}

TxResult<EntryChange> update_entry_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                      bool unlock_invoiced, const EntryUpdate& update, TimeZone tz, Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<EntryChange> {
    TAVO_ASSIGN_OR_RETURN(auto entry, ops::require_entry(db, id));
    if (is_invoiced(entry) && !unlock_invoiced) return tavo_core::err(StoreError::invoiced_locked());

    entry.entry_description = update.description;
    entry.notes = non_blank(update.notes);
    entry.billable = update.billable;
    const Instant start = ms(update.start_time);
    const Instant end = ms(ops::end_after_start(update.end_time, start, tz));
    entry.start_time = start;
    entry.end_time = end;
    entry.duration = ops::duration_minutes(start, end, tz);

    // A named client or project must exist, and the entry's project must be its client's. An
    // empty id leaves the stored reference as it is.
    if (!update.client_id.empty()) {
      TAVO_ASSIGN_OR_RETURN(auto client, ops::get_client(db, update.client_id));
      if (!client) return tavo_core::err(StoreError(ValidationError::Kind::ClientNotFound));
      entry.client_id = (client)->id;
    }
    if (!update.project_id.empty()) {
      TAVO_ASSIGN_OR_RETURN(auto project, ops::get_project(db, update.project_id));
      if (!project) return tavo_core::err(StoreError(ValidationError::Kind::ProjectNotFound));
      entry.project_id = (project)->id;
    }
    if ((!update.client_id.empty() || !update.project_id.empty()) && entry.project_id) {
      TAVO_ASSIGN_OR_RETURN(auto project, ops::get_project(db, *entry.project_id));
      if (project && (!entry.client_id || !tx::same_id((project)->client_id, *entry.client_id))) {
        return tavo_core::err(StoreError(ValidationError::Kind::ProjectDoesNotBelongToClient));
      }
    }
    entry.is_running = false;

    TAVO_ASSIGN_OR_RETURN(auto saved, tx::save_stopped(db, std::move(entry), tz, now));
    return saved;
  });
}

TxResult<SuiteEditedEntry> update_entry_from_action_tx(const Store& store, const SuiteContainer& container,
                                                       std::string_view id, bool enforce_invoice_lock,
                                                       const SuiteEntryEdit& edit, TimeZone tz, Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<SuiteEditedEntry> {
    TAVO_ASSIGN_OR_RETURN(auto entry, ops::require_entry(db, id));
    if (enforce_invoice_lock && is_invoiced(entry)) return tavo_core::err(StoreError::invoiced_locked());

    SuiteEditedEntry out;
    if (edit.project_id && !edit.project_id->empty()) {
      TAVO_ASSIGN_OR_RETURN(auto project, ops::get_project(db, *edit.project_id));
      if (!project) return tavo_core::err(StoreError(TimeEntryError::Kind::ClientOrProjectNotFound));
      entry.project_id = (project)->id;
      entry.client_id = tx::client_id_of(*project);
      entry.billable = edit.billable.value_or((project)->billable_default);
      out.project_named = true;
      out.engagement_id = (project)->zg_engagement_id;
    } else if (edit.billable) {
      entry.billable = *edit.billable;
    }
    if (edit.description) entry.entry_description = *edit.description;
    if (edit.notes) entry.notes = *edit.notes;
    if (edit.start) entry.start_time = ms(*edit.start);
    if (edit.end) entry.end_time = ms(*edit.end);

    TAVO_ASSIGN_OR_RETURN(auto saved, tx::save_stopped(db, std::move(entry), tz, now));
    out.entry = std::move(saved.entry);
    out.changes = std::move(saved.changes);
    return out;
  });
}

TxResult<ImportedEntry> import_remote_entry_tx(const Store& store, const SuiteContainer& container,
                                               std::string_view id, const RemoteEntry& remote, Instant start,
                                               Instant end, TimeZone tz, Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<ImportedEntry> {
    TAVO_ASSIGN_OR_RETURN(auto existing, ops::get_entry(db, id));
    if (existing) {
      return ImportedEntry{std::move(*existing), {RemoteImportOutcome::Kind::AlreadyImported, false, std::nullopt}, {}};
    }

    // Assigned only to an active project of an active client.
    std::optional<tavo_core::Project> project;
    std::optional<tavo_core::Client> client;
    if (remote.project_id && !remote.project_id->empty()) {
      TAVO_ASSIGN_OR_RETURN(auto found, ops::get_project(db, *remote.project_id));
      if (found && (found)->is_active && !(found)->client_id.empty()) {
        TAVO_ASSIGN_OR_RETURN(auto owner, ops::get_client(db, (found)->client_id));
        if (owner && (owner)->is_active) {
          project = std::move(*found);
          client = std::move(*owner);
        }
      }
    }

    const auto fallback = project ? project->name : remote.project_name;
    auto [title, remainder] = split_remote_description(remote.note.value_or(""), fallback);

    tavo_core::TimeEntry entry;
    entry.id = std::string(id);
    entry.entry_description = std::move(title);
    entry.notes = std::move(remainder);
    entry.start_time = start;
    entry.end_time = end;
    entry.duration = ops::duration_minutes(start, end, tz);
    entry.is_running = false;
    entry.is_manual = true;
    entry.created_at = now;
    entry.updated_at = now;

    RemoteImportOutcome outcome;
    if (!project) {
      entry.billable = false;
      outcome = {RemoteImportOutcome::Kind::NeedsProject, false, remote.project_name};
    } else {
      TAVO_ASSIGN_OR_RETURN(auto overlapping, tx::count_project_overlaps(db, project->id, start, end));
      entry.client_id = client->id;
      entry.project_id = project->id;
      entry.billable = tavo_core::is_internal_client_id(client->id) ? false : project->billable_default;
      outcome = {RemoteImportOutcome::Kind::Assigned, overlapping > 0, std::nullopt};
    }
    TAVO_TRY(ops::write_entry(db, entry));

    ImportedEntry out{entry, outcome, {}};
    out.changes.push_back(entry_change(WebhookEvent::TimeEntryCreated,
                                       EntryWithRelations{std::move(entry), std::move(client), std::move(project)}));
    return out;
  });
}

TxResult<TrimmedByProposal> accept_day_proposals_tx(const Store& store, const SuiteContainer& container,
                                                    std::string_view entry_id, Instant proposal_end, TimeZone tz,
                                                    Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<TrimmedByProposal> {
    TAVO_ASSIGN_OR_RETURN(auto entry, ops::require_entry(db, entry_id));
    if (is_invoiced(entry)) return tavo_core::err(StoreError::invoiced_locked());

    TrimmedByProposal out{entry.id, {}};
    if (entry.start_time && entry.end_time && *entry.start_time < proposal_end && proposal_end < *entry.end_time) {
      entry.end_time = ms(proposal_end);
      TAVO_ASSIGN_OR_RETURN(auto saved, tx::save_stopped(db, std::move(entry), tz, now));
      out.changes = std::move(saved.changes);
    }
    if (auto dropped = tx::run(db, "DELETE FROM open_ai_review WHERE entry_id = ?1", out.entry_id); !dropped) {
      return tavo_core::err(std::move(dropped).error());
    }
    return out;
  });
}

TxResult<EntryChange> stop_entry_tx(const Store& store, const SuiteContainer& container, const tavo_core::TimeEntry& copy,
                                    TimeZone tz, Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<EntryChange> {
    TAVO_ASSIGN_OR_RETURN(auto stored, ops::require_entry(db, copy.id));
    if (is_invoiced(stored) && !is_invoiced(copy)) return tavo_core::err(StoreError::invoiced_locked());

    tavo_core::TimeEntry row = copy;
    row.id = stored.id;
    row.zg_invoice_ref = stored.zg_invoice_ref;
    row.frozen_earnings = stored.frozen_earnings;
    row.last_heartbeat = stored.last_heartbeat;
    row.created_at = stored.created_at;
    if (!copy.end_time) {
      // A copy without an end leaves a running entry running.
      row.end_time = stored.end_time;
      row.duration = stored.duration;
      row.is_running = stored.is_running;
    }
    row.kept = stored.kept;
    TAVO_ASSIGN_OR_RETURN(auto saved, tx::save_stopped(db, std::move(row), tz, now));
    return saved;
  });
}

TxResult<EntryChange> update_running_entry_tx(const Store& store, const SuiteContainer& container,
                                              std::string_view id, const RunningEntryUpdate& update, Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<EntryChange> {
    TAVO_ASSIGN_OR_RETURN(auto entry, ops::require_entry(db, id));
    if (!entry.is_running) {
      return tavo_core::err(StoreError(TimeEntryError::validation_failed("Time entry is not running")));
    }
    if (is_invoiced(entry)) return tavo_core::err(StoreError::invoiced_locked());

    if (update.project_id && !update.project_id->empty()) {
      TAVO_ASSIGN_OR_RETURN(auto project, ops::get_project(db, *update.project_id));
      if (!project) return tavo_core::err(StoreError(ValidationError::Kind::ProjectNotFound));
      if (!entry.project_id || !tx::same_id(*entry.project_id, (project)->id)) {
        entry.billable = (project)->billable_default;
      }
      entry.project_id = (project)->id;
      entry.client_id = tx::client_id_of(*project);
    }
    if (update.description) entry.entry_description = tx::trim(*update.description);
    if (update.start_time) {
      if (*update.start_time > now) return tavo_core::err(StoreError(ValidationError::Kind::StartTimeInFuture));
      entry.start_time = ms(*update.start_time);
    }

    const Instant range_start = entry.start_time.value_or(now);
    if (entry.project_id) {
      if (auto free = ops::count_overlapping(db, *entry.project_id, range_start, now); !free) {
        return tavo_core::err(std::move(free).error());
      }
    }
    entry.end_time.reset();
    entry.kept.erase("end_time");
    entry.duration = 0;
    entry.last_heartbeat = ms(std::max(range_start, now));
    entry.updated_at = ms(now);
    TAVO_TRY(ops::write_entry(db, entry));
    TAVO_ASSIGN_OR_RETURN(auto loaded, ops::entry_with_relations(db, entry));
    EntryChange out;
    out.changes.push_back(entry_change(WebhookEvent::TimeEntryUpdated, loaded));
    out.entry = std::move(loaded);
    return out;
  });
}

TxResult<EntryChange> create_entry_tx(const Store& store, const SuiteContainer& container,
                                      const ManualEntryInput& input, TimeZone tz, Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<EntryChange> {
    const Instant start = ms(input.start_time);
    const Instant end = ms(ops::end_after_start(ms(input.end_time), start, tz));
    if (auto valid = ops::check_overlap(db, input.client_id, input.project_id, input.description, start, end, now);
        !valid) {
      return tavo_core::err(std::move(valid).error());
    }
    const auto duration = ops::duration_minutes(start, end, tz);
    TAVO_ASSIGN_OR_RETURN(auto entry, ops::build_entry_for(db, input.client_id, input.project_id, input.description, start, end, duration,
                                      true, input.notes, input.billable, now));
    EntryChange out;
    out.changes.push_back(entry_change(WebhookEvent::TimeEntryCreated, entry));
    out.entry = std::move(entry);
    return out;
  });
}

TxResult<std::vector<ChangeRecord>> delete_entry_tx(const Store& store, const SuiteContainer& container,
                                                    std::string_view id, bool unlock_invoiced) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<std::vector<ChangeRecord>> {
    TAVO_ASSIGN_OR_RETURN(auto entry, ops::require_entry(db, id));
    if (is_invoiced(entry) && !unlock_invoiced) return tavo_core::err(StoreError::invoiced_locked());
    TAVO_ASSIGN_OR_RETURN(auto loaded, ops::entry_with_relations(db, entry));
    if (auto deleted = tx::run(db, "DELETE FROM time_entry WHERE id = ?1", id); !deleted) {
      return tavo_core::err(std::move(deleted).error());
    }
    return std::vector<ChangeRecord>{entry_change(WebhookEvent::TimeEntryDeleted, std::move(loaded))};
  });
}

TxResult<bool> set_entry_ignored_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                    bool ignored, Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<bool> {
    TAVO_ASSIGN_OR_RETURN(auto entry, ops::require_entry(db, id));
    if (!ignored) return tx::run(db, "DELETE FROM ignored_entry WHERE entry_id = ?1", entry.id);
    if (entry.project_id) {
      return tavo_core::err(
          StoreError(TimeEntryError::validation_failed("Only entries without a project can be ignored")));
    }
    return tx::run(db, "INSERT OR IGNORE INTO ignored_entry (entry_id, ignored_at) VALUES (?1, ?2)", entry.id,
                   tavo_core::format_db_timestamp(ms(now)));
  });
}

TxResult<std::optional<ChangeRecord>> discard_entry_tx(const Store& store, const SuiteContainer& container,
                                                       std::string_view id) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<std::optional<ChangeRecord>> {
    // Discarding is for timers left running; it must not remove an invoiced entry.
    TAVO_ASSIGN_OR_RETURN(auto entry, ops::get_entry(db, id));
    if (!entry) return std::optional<ChangeRecord>();
    if (is_invoiced(*entry)) return tavo_core::err(StoreError::invoiced_locked());
    // Read before the row goes, so the record still names its client and project.
    TAVO_ASSIGN_OR_RETURN(auto loaded, ops::entry_with_relations(db, *entry));
    TAVO_ASSIGN_OR_RETURN(const bool deleted, tx::run(db, "DELETE FROM time_entry WHERE id = ?1", id));
    if (!deleted) return std::optional<ChangeRecord>();
    return std::optional<ChangeRecord>(entry_change(WebhookEvent::TimeEntryDeleted, std::move(loaded)));
  });
}

TxResult<std::optional<std::vector<std::string>>> reset_all_entries_tx(const Store& store,
                                                                       const SuiteContainer& container,
                                                                       const std::optional<std::filesystem::path>& copy) {
  return db::guarded_write(
      container, store, [&](sqlite::Connection& db) -> StoreResult<std::optional<std::vector<std::string>>> {
        // The ids are read in the deleting transaction, so the caller learns exactly which
        // entries went, also those another writer added a moment before.
        TAVO_ASSIGN_OR_RETURN(auto ids, entry_ids(db));
        if (copy) {
          // An entry written after the safety copy would be lost for good: delete nothing then.
          auto copied = sqlite::Connection::open(*copy, sqlite::Connection::Mode::read_only);
          if (!copied) return tavo_core::err(StoreError(copied.error()));
          TAVO_ASSIGN_OR_RETURN(auto in_copy, entry_ids(*copied));
          const std::set<std::string> kept(in_copy.begin(), in_copy.end());
          for (const auto& id : ids) {
            if (!kept.contains(id)) return std::optional<std::vector<std::string>>();
          }
        }
        TAVO_TRY(tx::run_counting(db, "DELETE FROM time_entry"));
        return std::optional<std::vector<std::string>>(std::move(ids));
      });
}

TxResult<std::monostate> save_entry_row_tx(const Store& store, const SuiteContainer& container, const tavo_core::TimeEntry& entry) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) { return ops::write_entry(db, entry); });
}

TxResult<EntryChange> resume_entry_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                      Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<EntryChange> {
    TAVO_ASSIGN_OR_RETURN(auto entry, ops::require_entry(db, id));
    if (is_invoiced(entry)) return tavo_core::err(StoreError::invoiced_locked());
    entry.end_time.reset();
    entry.kept.erase("end_time");
    entry.is_running = true;
    entry.last_heartbeat = ms(now);
    entry.updated_at = ms(now);
    TAVO_TRY(ops::write_entry(db, entry));
    TAVO_ASSIGN_OR_RETURN(auto loaded, ops::entry_with_relations(db, entry));
    return EntryChange{std::move(loaded), {}};
  });
}

}  // namespace tavo_storage
