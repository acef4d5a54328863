// Store methods of timers: running entries and their heartbeat, starting and stopping, and the
// batches behind the recovery and idle prompts.

#include <algorithm>
#include <string>
#include <utility>

#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"
#include "entry_tx.hpp"
#include "ops/entries.hpp"
#include "ops/rows.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_storage/timers.hpp"
#include "tx_support.hpp"

namespace tavo_storage {

namespace {

namespace sqlite = zarvo_graph::sqlite;
using tavo_core::Instant;

// Entries running again or newly started, by start; without a start last, ties keep order.
void sort_resumed(std::vector<tavo_core::TimeEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const tavo_core::TimeEntry& a, const tavo_core::TimeEntry& b) {
    if (!a.start_time || !b.start_time) return a.start_time.has_value() && !b.start_time.has_value();
    return *a.start_time < *b.start_time;
  });
}


// Batch ids are hyphenated version-4 UUIDs in lower case, unlike the upper-case row ids.
std::string new_batch_id() {
  std::string id = new_record_id();
  for (char& c : id) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return id;
}

}  // namespace

namespace timers {

void record_failure(TimerOutcome& outcome, std::string_view entry_id, std::string_view key, const StoreError& error) {
  const std::string message = error.message();
  tavo_core::log::error("tavo_storage::timers", "tavo-storage timer: {} for {}: {}", key, entry_id, message);
  outcome.failures.push_back(TimerFailure{std::string(entry_id), message, key});
}

}  // namespace timers

StoreResult<std::vector<tavo_core::TimeEntry>> Store::running_entries() const {
  auto connection = lock_connection();
  return ops::running_entries(*connection, false);
}

StoreResult<RunningByHeartbeat> Store::running_entries_by_heartbeat(Instant now) const {
  std::vector<tavo_core::TimeEntry> running;
  {
    auto connection = lock_connection();
    TAVO_ASSIGN_OR_RETURN(auto read, ops::running_entries(*connection, true));
    running = std::move(read);
  }
  RunningByHeartbeat split;
  for (auto& entry : running) {
    if (!entry.start_time) continue;
    const Instant reference = entry.last_heartbeat.value_or(*entry.start_time);
    if (tavo_core::seconds_between(reference, now) > kStaleAfterSeconds) {
      split.stale.push_back(RecoveryOrphan{entry.id, *entry.start_time, entry.last_heartbeat});
    } else {
      split.fresh.push_back(std::move(entry));
    }
  }
  return split;
}

StoreResult<std::size_t> Store::record_heartbeat(const std::vector<std::string>& entry_ids, Instant at) const {
  auto connection = lock_connection();
  sqlite::Connection& db = *connection;
  // Outside change capture and the suite locks: a heartbeat reaches no listener and no catalog.
  TAVO_ASSIGN_OR_RETURN(auto transaction, sqlite::Transaction::begin(db, sqlite::Transaction::Kind::immediate));
  const std::string stamp = tavo_core::format_db_timestamp(tavo_core::truncate_to_millis(at));
  std::size_t updated = 0;
  {
    TAVO_ASSIGN_OR_RETURN(auto statement, db.prepare("UPDATE time_entry SET last_heartbeat = ?1 WHERE id = ?2"));
    for (const auto& id : entry_ids) {
      statement.bind(1, stamp).bind(2, id);
      TAVO_TRY(statement.run());
      updated += static_cast<std::size_t>(db.changes());
      TAVO_TRY(statement.reset());
    }
  }
  TAVO_TRY(transaction.commit());
  return updated;
}

StoreResult<StartedEntry> Store::start_timer(std::string_view project_id, const std::string& description,
                                             Instant start, bool parallel, Instant now) const {
  TAVO_ASSIGN_OR_RETURN(auto client_id, client_of_project(project_id));
  if (parallel) return insert_new_entry(client_id, project_id, description, start, now);
  return insert_entry_replacing_running(client_id, project_id, description, start, now);
}

StoreResult<StartedEntry> Store::insert_new_entry(std::string_view client_id, std::string_view project_id,
                                                  const std::string& description, Instant start, Instant now) const {
  return db::deliver(*this, insert_new_entry_tx(*this, suite_container(), client_id, project_id, description, start, now),
                     kEntryChanges);
}

StoreResult<StartedEntry> Store::insert_entry_replacing_running(std::string_view client_id, std::string_view project_id,
                                                                const std::string& description, Instant start,
                                                                Instant now) const {
  return db::deliver(
      *this, start_entry_replacing_tx(*this, suite_container(), client_id, project_id, description, start, now),
      kEntryChanges);
}

StoreResult<EntryChange> Store::end_entry(std::string_view id, Instant end, Instant now) const {
  return db::deliver(*this, end_entry_tx(*this, suite_container(), id, end, now), kEntryChanges);
}

StoreResult<EntryChange> Store::stop_entry(const tavo_core::TimeEntry& copy, Instant now) const {
  return db::deliver(*this, stop_entry_tx(*this, suite_container(), copy, time_zone(), now), kEntryChanges);
}

StoreResult<EntryChange> Store::update_running_entry(std::string_view id, const RunningEntryUpdate& update,
                                                     Instant now) const {
  return db::deliver(*this, update_running_entry_tx(*this, suite_container(), id, update, now), kEntryChanges);
}

StoreResult<EntryChange> Store::resume_entry(std::string_view id, Instant now) const {
  return db::deliver(*this, resume_entry_tx(*this, suite_container(), id, now), kEntryChanges);
}

StoreResult<std::optional<ChangeRecord>> Store::discard_entry(std::string_view id) const {
  return db::deliver(*this, discard_entry_tx(*this, suite_container(), id), kEntryChanges);
}

void Store::save_stop(TimerOutcome& outcome, std::string_view id, Instant end, Instant now) const {
  auto ended = end_entry(id, end, now);
  if (!ended) return timers::record_failure(outcome, id, kSaveFailedKey, ended.error());
  for (auto& change : ended->changes) outcome.changes.push_back(std::move(change));
}

std::optional<TimerBatch> Store::stop_other_running(const std::vector<tavo_core::TimeEntry>& running, Instant at,
                                                    const std::set<std::string>& keep, Instant now) const {
  auto kept = [&](const tavo_core::TimeEntry& entry) {
    return std::any_of(keep.begin(), keep.end(), [&](const std::string& id) { return tx::same_id(id, entry.id); });
  };
  std::vector<tavo_core::TimeEntry> to_stop;
  for (const auto& entry : running) {
    if (!kept(entry)) to_stop.push_back(entry);
  }
  if (to_stop.empty()) return std::nullopt;

  TimerBatch batch;
  batch.id = new_batch_id();
  batch.at = at;
  batch.stopped = to_stop;
  std::stable_sort(batch.stopped.begin(), batch.stopped.end(), [](const tavo_core::TimeEntry& a, const tavo_core::TimeEntry& b) {
    return a.start_time < b.start_time;
  });
  for (const auto& entry : to_stop) {
    const Instant start = entry.start_time.value_or(at);
    const Instant end = std::max(start, at);
    batch.items.push_back(IdleRecoveryItem{entry.id, start});
    save_stop(batch.outcome, entry.id, end, now);
  }
  return batch;
}

OrphanBatch Store::stop_orphans_at_heartbeat(const std::vector<RecoveryOrphan>& orphans, Instant now) const {
  OrphanBatch batch{new_batch_id(), orphans, {}};
  for (const auto& orphan : orphans) {
    save_stop(batch.outcome, orphan.entry_id, orphan.last_heartbeat.value_or(orphan.start_time), now);
  }
  return batch;
}

TimerOutcome Store::resolve_recovery(const std::vector<RecoveryOrphan>& orphans, RecoveryChoice choice,
                                     Instant now) const {
  TimerOutcome outcome;
  for (const auto& orphan : orphans) {
    switch (choice) {
      case RecoveryChoice::resume: {
        auto resumed = resume_entry(orphan.entry_id, now);
        if (resumed) outcome.resumed.push_back(std::move(resumed->entry.entry));
        else timers::record_failure(outcome, orphan.entry_id, kResumeFailedKey, resumed.error());
        break;
      }
      case RecoveryChoice::stopAtHeartbeat:
        save_stop(outcome, orphan.entry_id, orphan.last_heartbeat.value_or(orphan.start_time), now);
        break;
      case RecoveryChoice::discard: {
        auto discarded = discard_entry(orphan.entry_id);
        if (!discarded) timers::record_failure(outcome, orphan.entry_id, kDiscardFailedKey, discarded.error());
        else if (*discarded) outcome.changes.push_back(std::move(**discarded));
        break;
      }
    }
  }
  sort_resumed(outcome.resumed);
  return outcome;
}

TimerOutcome Store::resolve_idle_recovery(const std::vector<IdleRecoveryItem>& items, Instant idle_start,
                                          IdleRecoveryChoice choice, Instant now) const {
  TimerOutcome outcome;
  for (const auto& item : items) {
    switch (choice) {
      case IdleRecoveryChoice::keep: {
        auto resumed = resume_entry(item.entry_id, now);
        if (resumed) outcome.resumed.push_back(std::move(resumed->entry.entry));
        else timers::record_failure(outcome, item.entry_id, kResumeFailedKey, resumed.error());
        break;
      }
      case IdleRecoveryChoice::discardStop:
        save_stop(outcome, item.entry_id, std::max(item.start_time, idle_start), now);
        break;
      case IdleRecoveryChoice::asBreak: {
        auto entry = get_entry(item.entry_id);
        if (!entry) {
          timers::record_failure(outcome, item.entry_id, kRestartFailedKey, entry.error());
          break;
        }
        if (!*entry || !(*entry)->client_id || !(*entry)->project_id) break;
        auto started = insert_new_entry(*(*entry)->client_id, *(*entry)->project_id,
                                        (*entry)->entry_description.value_or(""), now, now);
        if (!started) {
          timers::record_failure(outcome, item.entry_id, kRestartFailedKey, started.error());
          break;
        }
        for (auto& change : started->changes) outcome.changes.push_back(std::move(change));
        outcome.resumed.push_back(std::move(started->entry.entry));
        break;
      }
    }
  }
  sort_resumed(outcome.resumed);
  return outcome;
}

}  // namespace tavo_storage
