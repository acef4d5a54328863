#include "tx_support.hpp"

namespace tavo_storage::tx {

StoreResult<EntryChange> save_stopped(sqlite::Connection& db, tavo_core::TimeEntry entry, TimeZone tz, tavo_core::Instant now) {
  TAVO_ASSIGN_OR_RETURN(auto written, ops::stop_entry_at(db, std::move(entry), tz, now));
  EntryChange out;
  if (!written.changes.empty() && written.changes.front().entry()) {
    out.entry = *written.changes.front().entry();
  } else {
    TAVO_ASSIGN_OR_RETURN(auto loaded, ops::entry_with_relations(db, written.entry));
    out.entry = std::move(loaded);
  }
  out.changes = std::move(written.changes);
  return out;
}

StoreResult<std::int64_t> count_project_overlaps(sqlite::Connection& db, std::string_view project_id,
                                                 tavo_core::Instant start, tavo_core::Instant end) {
  TAVO_ASSIGN_OR_RETURN(auto statement, db.prepare(
      "SELECT COUNT(*) FROM time_entry WHERE project_id = ?1 AND start_time < ?2 AND (end_time > ?3 OR (end_time IS "
      "NULL AND is_running = 1))"));
  statement.bind(1, project_id)
      .bind(2, tavo_core::format_db_timestamp(end))
      .bind(3, tavo_core::format_db_timestamp(start));
  TAVO_ASSIGN_OR_RETURN(auto row, statement.step());
  return row ? statement.get_int64(0) : 0;
}

}  // namespace tavo_storage::tx
