#pragma once
// Schema of the application database: five named migrations applied in order, each recorded by
// its identifier in grdb_migrations (the bookkeeping the macOS store uses too, so stores travel
// between the two through backups).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::migrations {

struct Migration {
  std::string_view identifier;
  std::string_view sql;  // one batch of statements
};

extern const std::array<Migration, 5> MIGRATIONS;
// The report's index of open work, made by every run of the migrations and recorded by none.
inline constexpr std::string_view kOpenWorkIndexName = "time_entry_open_work";

// Creates the bookkeeping table when missing, then lists the applied identifiers as stored.
zarvo_graph::sqlite::Result<std::vector<std::string>> applied_migrations(zarvo_graph::sqlite::Connection& connection);
// The first applied identifier that is none of the known ones (compared byte for byte).
std::optional<std::string> first_unknown_migration(const std::vector<std::string>& applied);
// Whether a known migration is missing from the applied ones.
bool has_pending_migrations(const std::vector<std::string>& applied);
// Applies every missing migration, each with its bookkeeping row in one transaction; stops at
// the first failure, keeping the migrations committed before it. Then makes the open-work index
// where it is missing.
zarvo_graph::sqlite::Status run_migrations(zarvo_graph::sqlite::Connection& connection);

}  // namespace tavo_storage::migrations

namespace tavo_storage::db {

// Whether the main database has a table of that name.
zarvo_graph::sqlite::Result<bool> table_exists(zarvo_graph::sqlite::Connection& connection, std::string_view name);

}  // namespace tavo_storage::db
