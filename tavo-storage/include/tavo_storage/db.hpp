#pragma once
// Opening the application database: pragmas, the bookkeeping check, the copy made before a
// migration, the migrations and the per-connection change capture; and the recovery that moves
// an unreadable file aside and starts a fresh one.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"
#include "tavo_storage/change.hpp"
#include "tavo_storage/error.hpp"
#include "tavo_storage/store.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::db {

// Why a connection could not be opened, and whether moving the file aside may help.
struct OpenFailure {
  bool recoverable = false;
  StoreError error;
};

// How long a connection waits for another one's lock before SQLite reports busy.
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

// Opens and prepares one connection (created when missing, migrated, change capture installed)
// with the given busy time-out. Only a corrupt file, something that is not a database, or a
// database of another program is recoverable.
tavo_core::Result<zarvo_graph::sqlite::Connection, OpenFailure> open_store(const std::filesystem::path& path,
                                                                          std::chrono::milliseconds busy_timeout = kBusyTimeout);

struct OpenedStore {
  Store store;
  // Where an unreadable store was moved before the fresh one was created.
  std::optional<std::filesystem::path> moved_aside;
};

// Opens the store, moving an unreadable file (with its -wal and -shm) aside once and starting
// fresh; a store written by a newer build is refused and left untouched.
StoreResult<OpenedStore> open_or_recover(const std::filesystem::path& path, TimeZone time_zone);

// Copies the store to "backups/<stem>.pre-<UTC time>.sqlite" beside it with VACUUM INTO and
// keeps the newest two copies of that stem. An existing copy of the same name is reused.
StoreResult<std::filesystem::path> backup_before_migration(zarvo_graph::sqlite::Connection& connection,
                                                           const std::filesystem::path& store_path,
                                                           tavo_core::Instant now);

// The path's text followed directly by the suffix.
std::filesystem::path path_with_suffix(const std::filesystem::path& path, std::string_view suffix);

}  // namespace tavo_storage::db
