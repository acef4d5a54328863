#include "capture.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "columns.hpp"
#include "tavo_storage/db.hpp"

namespace tavo_storage::db {

namespace sqlite = zarvo_graph::sqlite;

namespace {

constexpr std::string_view kCreateTables =
    "CREATE TEMP TABLE tavo_changed_rows (table_name TEXT NOT NULL, id TEXT NOT NULL COLLATE NOCASE,\n"
    "        deleted INTEGER NOT NULL, PRIMARY KEY(table_name, id));";

struct Trigger {
  std::string_view table;
  std::string_view operation;
  std::string_view row;
  std::string_view deleted;
};

constexpr std::array<Trigger, 9> kTriggers = {{
    {"client", "INSERT", "NEW", "0"},
    {"client", "UPDATE", "NEW", "0"},
    {"client", "DELETE", "OLD", "1"},
    {"project", "INSERT", "NEW", "0"},
    {"project", "UPDATE", "NEW", "0"},
    {"project", "DELETE", "OLD", "1"},
    {"time_entry", "INSERT", "NEW", "0"},
    {"time_entry", "UPDATE", "NEW", "0"},
    {"time_entry", "DELETE", "OLD", "1"},
}};

// Built only from the fixed table above.
std::string trigger_sql(const Trigger& t) {
  return fmt::format(
      "CREATE TEMP TRIGGER tavo_capture_{0}_{1}\n"
      "                AFTER {1} ON main.{0} WHEN tavo_capture_on() BEGIN\n"
      "                INSERT OR REPLACE INTO tavo_changed_rows VALUES ('{0}', {2}.id, {3}); END;",
      t.table, t.operation, t.row, t.deleted);
}

}  // namespace

sqlite::Status install_change_capture(sqlite::Connection& connection) {
  TAVO_TRY(connection.add_switch(kCaptureSwitch));
  TAVO_TRY(connection.exec(kCreateTables));
  for (const auto& trigger : kTriggers) {
    TAVO_TRY(connection.exec(trigger_sql(trigger)));
  }
  return tavo_core::ok;
}

sqlite::Result<ChangedRow> changed_row_from_row(const sqlite::Statement& row) {
  TAVO_ASSIGN_OR_RETURN(auto table, columns::text(row, 0));
  TAVO_ASSIGN_OR_RETURN(auto id, columns::text(row, 1));
  TAVO_ASSIGN_OR_RETURN(auto deleted, columns::boolean(row, 2));
  ChangedRow changed;
  changed.table = table == "client" ? ChangeArea::Clients : table == "project" ? ChangeArea::Projects : ChangeArea::TimeEntries;
  changed.id = std::move(id);
  changed.deleted = deleted;
  return changed;
}

sqlite::Result<std::vector<ChangedRow>> read_changed_rows(sqlite::Connection& connection) {
  TAVO_ASSIGN_OR_RETURN(auto stmt, connection.prepare_cached("SELECT table_name, id, deleted FROM tavo_changed_rows"));
  std::vector<ChangedRow> rows;
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(auto more, stmt.step());
    if (!more) return rows;
    TAVO_ASSIGN_OR_RETURN(auto changed, changed_row_from_row(stmt));
    rows.push_back(std::move(changed));
  }
}

}  // namespace tavo_storage::db

namespace tavo_storage::ops {

zarvo_graph::sqlite::Status clear_changed_rows(zarvo_graph::sqlite::Connection& connection) {
  return connection.run_cached("DELETE FROM tavo_changed_rows");
}

}  // namespace tavo_storage::ops
