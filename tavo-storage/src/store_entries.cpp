// Store methods that read and change time entries (the timer methods are in store_timers.cpp).

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"
#include "entry_tx.hpp"
#include "catalog_tx.hpp"
#include "ops/checks.hpp"
#include "ops/rows.hpp"
#include "tavo_storage/store.hpp"
#include "tx_support.hpp"

namespace tavo_storage {

namespace {

namespace sqlite = zarvo_graph::sqlite;
using tavo_core::Instant;
using tavo_core::format_db_timestamp;


// The read pattern: one query under the connection mutex, rows read in full.
template <class... Params>
StoreResult<std::vector<tavo_core::TimeEntry>> read_entries(const Store& store, std::string_view tail, const Params&... params) {
  auto connection = store.lock_connection();
  return tx::query_entries(*connection, tail, params...);
}

// Orders by start, entries without a start last; equal starts keep their order.
void sort_by_start(std::vector<tavo_core::TimeEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const tavo_core::TimeEntry& a, const tavo_core::TimeEntry& b) {
    if (!a.start_time || !b.start_time) return a.start_time.has_value() && !b.start_time.has_value();
    return *a.start_time < *b.start_time;
  });
}

}  // namespace

StoreResult<std::optional<tavo_core::TimeEntry>> Store::get_entry(std::string_view id) const {
  auto connection = lock_connection();
  return ops::get_entry(*connection, id);
}

StoreResult<std::vector<tavo_core::TimeEntry>> Store::list_entries() const {
  auto connection = lock_connection();
  // Every entry: room for all of them first, so that a long list is not moved while it grows.
  TAVO_ASSIGN_OR_RETURN(const auto count, connection->query_int64("SELECT count(*) FROM time_entry"));
  std::vector<tavo_core::TimeEntry> entries;
  entries.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count.value_or(0), 0)));
  TAVO_TRY(tx::query_entries_into(entries, *connection, " FROM time_entry ORDER BY start_time DESC"));
  return entries;
}

StoreResult<std::vector<tavo_core::TimeEntry>> Store::project_entries(std::string_view project_id,
                                                           std::optional<Instant> since) const {
  if (!since) return read_entries(*this, " FROM time_entry WHERE project_id = ?1 ORDER BY start_time DESC", project_id);
  return read_entries(*this, " FROM time_entry WHERE project_id = ?1 AND start_time >= ?2 ORDER BY start_time DESC",
                      project_id, format_db_timestamp(*since));
}

StoreResult<std::vector<tavo_core::TimeEntry>> Store::unassigned_entries() const {
  return read_entries(*this,
                      " FROM time_entry WHERE project_id IS NULL AND id NOT IN (SELECT entry_id FROM ignored_entry) "
                      "ORDER BY start_time DESC, id");
}

StoreResult<std::optional<tavo_core::TimeEntry>> Store::unassigned_entry(std::string_view id) const {
  TAVO_ASSIGN_OR_RETURN(auto entries,
                        read_entries(*this,
                                     " FROM time_entry WHERE id = ?1 AND project_id IS NULL AND id NOT IN (SELECT entry_id "
                                     "FROM ignored_entry)",
                                     id));
  if (entries.empty()) return std::optional<tavo_core::TimeEntry>();
  return std::optional<tavo_core::TimeEntry>(std::move(entries.front()));
}

StoreResult<std::vector<tavo_core::TimeEntry>> Store::list_ignored_entries() const {
  return read_entries(*this,
                      " FROM time_entry WHERE project_id IS NULL AND id IN (SELECT entry_id FROM ignored_entry) ORDER "
                      "BY start_time DESC");
}

StoreResult<std::set<std::string>> Store::ignored_entry_ids() const {
  auto connection = lock_connection();
  TAVO_ASSIGN_OR_RETURN(auto statement, connection->prepare("SELECT entry_id FROM ignored_entry"));
  std::set<std::string> ids;
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(auto more, statement.step());
    if (!more) return ids;
    ids.insert(tavo_core::unicode::to_lower(statement.get_text(0)));
  }
}

StoreResult<std::vector<tavo_core::TimeEntry>> Store::entries_of_day(Instant from, Instant to, Instant now) const {
  return read_entries(*this,
                      " FROM time_entry WHERE start_time IS NOT NULL AND start_time < ?2 AND (CASE WHEN is_running = 1 "
                      "OR end_time IS NULL THEN ?3 ELSE end_time END) > ?1 ORDER BY start_time ASC",
                      format_db_timestamp(from), format_db_timestamp(to), format_db_timestamp(now));
}

StoreResult<std::vector<tavo_core::TimeEntry>> Store::entries_between(Instant from, Instant to) const {
  return read_entries(*this, " FROM time_entry WHERE start_time >= ?1 AND start_time < ?2 ORDER BY start_time ASC",
                      format_db_timestamp(from), format_db_timestamp(to));
}

StoreResult<std::vector<tavo_core::TimeEntry>> Store::finished_entries() const {
  return read_entries(*this, " FROM time_entry WHERE is_running = 0 AND end_time IS NOT NULL ORDER BY start_time");
}

StoreResult<std::vector<tavo_core::TimeEntry>> Store::relink_entries(const std::vector<std::string>& client_ids,
                                                          const std::vector<std::string>& project_ids) const {
  std::map<std::string, tavo_core::TimeEntry> by_id;
  auto collect = [&](std::string_view tail, const std::vector<std::string>& ids) -> StoreStatus {
    for (const auto& id : ids) {
      TAVO_ASSIGN_OR_RETURN(auto entries, read_entries(*this, tail, id));
      for (auto& entry : entries) {
        std::string key = tavo_core::unicode::to_lower(entry.id);
        by_id.insert_or_assign(std::move(key), std::move(entry));
      }
    }
    return tavo_core::ok;
  };
  if (auto done = collect(" FROM time_entry WHERE client_id = ?1 AND is_running = 0 AND end_time IS NOT NULL",
                          client_ids);
      !done) {
    return tavo_core::err(std::move(done).error());
  }
  if (auto done = collect(" FROM time_entry WHERE project_id = ?1 AND is_running = 0 AND end_time IS NOT NULL",
                          project_ids);
      !done) {
    return tavo_core::err(std::move(done).error());
  }
  std::vector<tavo_core::TimeEntry> out;
  out.reserve(by_id.size());
  for (auto& [key, entry] : by_id) out.push_back(std::move(entry));
  sort_by_start(out);
  return out;
}

StoreResult<EntrySearchResult> Store::search_entries(std::string_view query, std::size_t limit) const {
  const std::string_view trimmed = tavo_core::unicode::trim(query);
  if (trimmed.empty()) return EntrySearchResult{};
  const std::string needle = ops::fold_text(trimmed, true);
  TAVO_ASSIGN_OR_RETURN(auto candidates, read_entries(
      *this, " FROM time_entry WHERE entry_description IS NOT NULL OR notes IS NOT NULL ORDER BY start_time DESC"));

  auto contains = [&](const std::optional<std::string>& text) {
    return text && ops::fold_text(*text, true).find(needle) != std::string::npos;
  };
  EntrySearchResult result;
  for (auto& entry : candidates) {
    if (!contains(entry.entry_description) && !contains(entry.notes)) continue;
    if (result.entries.size() == limit) {
      result.truncated = true;
      break;
    }
    result.entries.push_back(std::move(entry));
  }
  return result;
}

StoreResult<std::string> Store::client_of_project(std::string_view project_id) const {
  auto connection = lock_connection();
  TAVO_ASSIGN_OR_RETURN(auto project, ops::get_project(*connection, project_id));
  if (!project || (project)->client_id.empty()) {
    return tavo_core::err(StoreError(TimeEntryError::Kind::ClientOrProjectNotFound));
  }
  TAVO_ASSIGN_OR_RETURN(auto client, ops::get_client(*connection, (project)->client_id));
  if (!client) return tavo_core::err(StoreError(TimeEntryError::Kind::ClientOrProjectNotFound));
  return std::move((client)->id);
}

StoreResult<EntryChange> Store::create_entry(const ManualEntryInput& input, Instant now) const {
  const TimeZone tz = time_zone();
  return db::deliver(*this, create_entry_tx(*this, suite_container(), input, tz, now), kEntryChanges);
}

StoreResult<EntryChange> Store::update_entry(std::string_view id, const EntryUpdate& update, bool allow_invoiced,
                                             Instant now) const {
  return db::deliver(*this, update_entry_tx(*this, suite_container(), id, allow_invoiced, update, time_zone(), now),
                     kEntryChanges);
}

StoreResult<AssignedEntry> Store::assign_entry(std::string_view id, std::string_view project_id, Instant now) const {
  return db::deliver(*this, assign_entry_tx(*this, suite_container(), id, project_id, std::nullopt, true, now),
                     kEntryChanges);
}

StoreResult<std::vector<ChangeRecord>> Store::delete_entry(std::string_view id, bool allow_invoiced) const {
  return db::deliver(*this, delete_entry_tx(*this, suite_container(), id, allow_invoiced), kEntryChanges);
}

StoreResult<bool> Store::set_entry_ignored(std::string_view id, bool ignored, Instant now) const {
  return db::deliver(*this, set_entry_ignored_tx(*this, suite_container(), id, ignored, now), kEntryChanges);
}

StoreResult<UpsertedEntry> Store::upsert_entry(std::string_view id, const std::string& description, Instant start,
                                               Instant end, Instant now) const {
  return db::deliver(*this, upsert_entry_tx(*this, suite_container(), id, description, start, end, now), kEntryChanges);
}

StoreResult<SuiteEditedEntry> Store::edit_entry_from_suite(std::string_view id, const SuiteEntryEdit& edit,
                                                           Instant now) const {
  return db::deliver(*this, update_entry_from_action_tx(*this, suite_container(), id, true, edit, time_zone(), now),
                     kEntryChanges);
}

StoreResult<EntryChange> Store::log_time_for_project(std::string_view project_id, const std::string& description,
                                                     const std::optional<std::string>& notes, Instant start,
                                                     Instant end, std::optional<bool> billable, Instant now) const {
  TAVO_ASSIGN_OR_RETURN(auto client_id, client_of_project(project_id));
  ManualEntryInput input;
  input.client_id = std::move(client_id);
  input.project_id = std::string(project_id);
  input.description = description;
  input.notes = notes;
  input.start_time = start;
  input.end_time = end;
  input.billable = billable;
  return create_entry(input, now);
}

StoreResult<DeletedProjectEntries> Store::delete_project_and_entries(std::string_view project_id) const {
  return db::deliver(*this, delete_project_and_entries_tx(*this, suite_container(), project_id), kEntryChanges);
}

StoreStatus Store::save_entry(const tavo_core::TimeEntry& entry) const {
  TAVO_TRY(db::deliver(*this, save_entry_row_tx(*this, suite_container(), entry), kEntryChanges));
  return tavo_core::ok;
}

StoreResult<ResetOutcome> Store::reset_all_entries(Instant now, DatabaseSnapshotter& snapshotter) const {
  // A writer that lands between the copy and the deletion makes the deletion refuse; the copy
  // is then made again.
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    ResetOutcome outcome;
    if (path()) {
      const auto folder = recovery_dir(*path());
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      if (ec) return tavo_core::err(StoreError(ec));
      const auto date = now.date();
      auto copy = folder / fmt::format("pre-reset-{:04}{:02}{:02}-{:02}{:02}{:02}.sqlite", date.year(), date.month(),
                                       date.day(), now.hour(), now.minute(), now.second());
      if (auto written = snapshotter.snapshot_database(*this, copy); !written) {
        return tavo_core::err(std::move(written).error());
      }
      outcome.copy = std::move(copy);
    }
    TAVO_ASSIGN_OR_RETURN(auto ids,
                          db::deliver(*this, reset_all_entries_tx(*this, suite_container(), outcome.copy), kEntryChanges));
    if (!ids) continue;
    outcome.deleted = ids->size();
    outcome.ids = std::move(*ids);
    return outcome;
  }
  return tavo_core::err(StoreError(
      TimeEntryError::validation_failed("Entries were written during the reset; nothing was deleted")));
}

StoreResult<ImportedEntry> Store::import_remote_entry(const RemoteEntry& remote, Instant now) const {
  constexpr std::int64_t kFutureTolerance = 300;
  constexpr std::int64_t kMaxSeconds = 86400;
  const std::int64_t now_seconds = now.unix_seconds();
  // A start after now means the phone's clock is wrong; clamping it would blame the entry instead.
  if (remote.start > now_seconds || remote.end > now_seconds + kFutureTolerance) {
    return tavo_core::err(StoreError(ValidationError::Kind::StartTimeInFuture));
  }
  const std::int64_t start_seconds = std::min(remote.start, now_seconds);
  const std::int64_t end_seconds = std::min(remote.end, now_seconds);
  const auto start = Instant::from_unix(start_seconds);
  const auto end = Instant::from_unix(end_seconds);
  if (!start || !end || start_seconds >= end_seconds) {
    return tavo_core::err(StoreError(ValidationError::Kind::InvalidTimeRange));
  }
  if (end_seconds - start_seconds > kMaxSeconds) return tavo_core::err(StoreError(ValidationError::Kind::DurationTooLong));
  return insert_remote_entry("remote-" + remote.id, remote, *start, *end, tavo_core::truncate_to_millis(now));
}

StoreResult<ImportedEntry> Store::insert_remote_entry(std::string_view id, const RemoteEntry& remote, Instant start,
                                                      Instant end, Instant now) const {
  return db::deliver(*this, import_remote_entry_tx(*this, suite_container(), id, remote, start, end, time_zone(), now),
                     kEntryChanges);
}

}  // namespace tavo_storage
