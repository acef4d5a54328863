#pragma once
// Change capture on the store's connection: the capture switch, the temporary changed-rows
// table and the triggers that fill it, read back after each guarded write.

#include <string_view>
#include <vector>

#include "tavo_storage/change.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::db {

// The connection switch the triggers read (sqlite::Connection::add_switch): off outside the
// write frame. A switch rather than a flag row, so that a write that changes nothing moves
// no change count.
inline constexpr std::string_view kCaptureSwitch = "tavo_capture_on";

// Adds the capture switch and creates the changed-rows table and the nine triggers on
// client, project and time_entry.
zarvo_graph::sqlite::Status install_change_capture(zarvo_graph::sqlite::Connection& connection);
// One row of "SELECT table_name, id, deleted FROM tavo_changed_rows".
zarvo_graph::sqlite::Result<ChangedRow> changed_row_from_row(const zarvo_graph::sqlite::Statement& row);
// Every captured row, in the order SQLite returns them.
zarvo_graph::sqlite::Result<std::vector<ChangedRow>> read_changed_rows(zarvo_graph::sqlite::Connection& connection);

}  // namespace tavo_storage::db

namespace tavo_storage::ops {

// Empties the changed-rows table.
zarvo_graph::sqlite::Status clear_changed_rows(zarvo_graph::sqlite::Connection& connection);

}  // namespace tavo_storage::ops
