#pragma once
// The one place where a suite store file is opened: the read-write open that creates the
// file, sets the connection up and applies forward-only migrations (each once, in its own
// immediate transaction, after a copy of the file aside), and the read-only open of readers.

#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "zarvo_graph/error.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace zarvo_graph::db {

// One schema step: an identifier recorded in grdb_migrations and a script run as one batch.
struct Migration {
  std::string_view identifier;
  std::string_view sql;
};
using MigrationList = std::span<const Migration>;

// "<store file>.migrating": present while a writer creates or migrates the file.
std::filesystem::path migration_marker_path(const std::filesystem::path& store_file);

// Creates the file when missing (with the parent folders), sets busy time-out 5000 ms, WAL,
// foreign keys and synchronous NORMAL, and applies the pending migrations. A file that lacks a
// migration of the list is created or migrated under the lock "<stem>.migration.oslock" beside
// it, so processes opening it at once wait (up to 10 s) for the first and open its result.
// Io for the folder, LockTimeout when that wait ran out, Sqlite for what the database reports.
GraphResult<sqlite::Connection> open(const std::filesystem::path& path, MigrationList migrations);

// A read-only connection (busy time-out 5000 ms) after waiting up to 5 s for a fresh migration
// marker to go; nothing when the file is missing or cannot be opened.
std::optional<sqlite::Connection> open_readonly(const std::filesystem::path& path);

// Applies the migrations of the list that the file has not seen, in list order.
GraphStatus migrate(sqlite::Connection& connection, const std::filesystem::path& path, MigrationList migrations);

// The identifiers recorded in grdb_migrations.
sqlite::Result<std::set<std::string>> applied_migrations(sqlite::Connection& connection);

}  // namespace zarvo_graph::db
