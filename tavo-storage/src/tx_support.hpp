#pragma once
// Small pieces the write transactions share: the invoice test, id comparison, the change
// record of an entry, statements with bound parameters, and the save through stop_entry_at.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_core/webhook_event.hpp"
#include "tavo_storage/error.hpp"
#include "tavo_core/records.hpp"
#include "ops/checks.hpp"
#include "ops/entries.hpp"
#include "ops/rows.hpp"
#include "tavo_storage/records.hpp"
#include "rows.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_storage/write_results.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::tx {

namespace sqlite = zarvo_graph::sqlite;

inline tavo_core::Instant ms(tavo_core::Instant t) { return tavo_core::truncate_to_millis(t); }

// Identifiers compare ignoring the case of ASCII letters.
inline bool same_id(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

inline std::string trim(std::string_view text) { return std::string(tavo_core::unicode::trim(text)); }

// A project's client as an entry stores it: none when the project has none.
inline std::optional<std::string> client_id_of(const tavo_core::Project& project) {
  if (project.client_id.empty()) return std::nullopt;
  return project.client_id;
}

inline ChangeRecord entry_change(tavo_core::WebhookEvent event, EntryWithRelations entry) {
  return ChangeRecord{event, std::move(entry)};
}

namespace detail {
inline void bind_all(sqlite::Statement&, int) {}
template <class T, class... Rest>
void bind_all(sqlite::Statement& statement, int index, const T& value, const Rest&... rest) {
  statement.bind(index, value);
  bind_all(statement, index + 1, rest...);
}
}  // namespace detail

// Runs one statement with ?1, ?2, ... bound in order; gives the number of rows it changed.
template <class... Params>
StoreResult<std::int64_t> run_counting(sqlite::Connection& db, std::string_view sql, const Params&... params) {
  TAVO_ASSIGN_OR_RETURN(auto statement, db.prepare(sql));
  detail::bind_all(statement, 1, params...);
  TAVO_TRY(statement.run());
  return static_cast<std::int64_t>(db.changes());
}

// As run_counting; true when a row changed.
template <class... Params>
StoreResult<bool> run(sqlite::Connection& db, std::string_view sql, const Params&... params) {
  TAVO_ASSIGN_OR_RETURN(auto changed, run_counting(db, sql, params...));
  return changed > 0;
}

// Writes the entry through stop_entry_at and gives it with its relations and its one
// time_entry_updated record.
StoreResult<EntryChange> save_stopped(sqlite::Connection& db, tavo_core::TimeEntry entry, TimeZone tz, tavo_core::Instant now);

// The rows of query_entries appended to `entries` (a caller that knows how many may come
// makes room first).
template <class... Params>
StoreStatus query_entries_into(std::vector<tavo_core::TimeEntry>& entries, sqlite::Connection& db, std::string_view tail,
                               const Params&... params) {
  TAVO_ASSIGN_OR_RETURN(auto statement, db.prepare(std::string("SELECT ") + std::string(rows::ENTRY_COLUMNS) + std::string(tail)));
  detail::bind_all(statement, 1, params...);
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(auto more, statement.step());
    if (!more) return tavo_core::ok;
    auto entry = rows::map_entry_row(statement);
    if (!entry) return tavo_core::err(std::move(entry).error());
    entries.push_back(std::move(*entry));
  }
}

// The entries of "SELECT <entry columns>" followed by the tail, with ?1, ?2, ... bound in order.
template <class... Params>
StoreResult<std::vector<tavo_core::TimeEntry>> query_entries(sqlite::Connection& db, std::string_view tail,
                                                  const Params&... params) {
  std::vector<tavo_core::TimeEntry> entries;
  TAVO_TRY(query_entries_into(entries, db, tail, params...));
  return entries;
}

// Entries of the project that overlap [start, end), a running one included.
StoreResult<std::int64_t> count_project_overlaps(sqlite::Connection& db, std::string_view project_id,
                                                 tavo_core::Instant start, tavo_core::Instant end);

}  // namespace tavo_storage::tx
