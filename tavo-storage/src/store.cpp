#include "tavo_storage/store.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string>

#include "ops/rows.hpp"
#include "rows.hpp"

namespace tavo_storage {

namespace fs = std::filesystem;
namespace sqlite = zarvo_graph::sqlite;

struct Store::Shared {
  Shared(std::optional<fs::path> p, sqlite::Connection c, TimeZone tz)
      : path(std::move(p)), connection(std::move(c)), time_zone(tz) {}

  const std::optional<fs::path> path;
  mutable std::shared_mutex suite_mutex;
  std::optional<fs::path> suite_container;
  tavo_core::Guarded<sqlite::Connection> connection;
  std::atomic<std::uint64_t> change_generation{0};
  std::mutex listeners_mutex;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<const ChangeCallback>>> listeners;
  std::atomic<std::uint64_t> next_listener_number{1};
  mutable std::shared_mutex time_zone_mutex;
  TimeZone time_zone;
};

Store::Store(std::optional<fs::path> path, sqlite::Connection connection, TimeZone time_zone)
    : shared_(std::make_shared<Shared>(std::move(path), std::move(connection), time_zone)) {}

const std::optional<fs::path>& Store::path() const { return shared_->path; }

std::optional<fs::path> Store::suite_container() const {
  std::shared_lock lock(shared_->suite_mutex);
  return shared_->suite_container;
}

TimeZone Store::time_zone() const {
  std::shared_lock lock(shared_->time_zone_mutex);
  return shared_->time_zone;
}

Store::LockedConnection Store::lock_connection() const {
  return shared_->connection.lock();
}

std::uint64_t Store::change_generation() const { return shared_->change_generation.load(); }

std::uint64_t Store::add_change_listener(ChangeCallback callback) const {
  auto shared_callback = std::make_shared<const ChangeCallback>(std::move(callback));
  std::lock_guard lock(shared_->listeners_mutex);
  const std::uint64_t number = shared_->next_listener_number.fetch_add(1);
  shared_->listeners.emplace_back(number, std::move(shared_callback));
  return number;
}

void Store::notify_listeners(StoreChangeSet change_set) const {
  if (change_set.areas.empty()) return;
  shared_->change_generation.fetch_add(1);
  std::vector<std::shared_ptr<const ChangeCallback>> callbacks;
  {
    std::lock_guard lock(shared_->listeners_mutex);
    callbacks.reserve(shared_->listeners.size());
    for (const auto& [number, callback] : shared_->listeners) callbacks.push_back(callback);
  }
  for (const auto& callback : callbacks) (*callback)(change_set);
}

namespace {

// Runs one checkpoint pragma. Its first column says whether a reader or writer kept the
// checkpoint from finishing; that is a failure, never a success.
StoreStatus run_checkpoint(const Store& store, const char* pragma) {
  auto connection = store.lock_connection();
  TAVO_ASSIGN_OR_RETURN(auto stmt, connection->prepare(pragma));
  TAVO_ASSIGN_OR_RETURN(auto row, stmt.step());
  if (!row) {
    return tavo_core::err(StoreError(sqlite::SqliteError{SQLITE_NOTFOUND, SQLITE_NOTFOUND, "query returned no rows"}));
  }
  if (stmt.get_int64(0) != 0) {
    return tavo_core::err(StoreError(sqlite::SqliteError{SQLITE_BUSY, SQLITE_BUSY, "checkpoint busy"}));
  }
  return tavo_core::ok;
}

}  // namespace

StoreStatus Store::checkpoint() const { return run_checkpoint(*this, "PRAGMA wal_checkpoint(TRUNCATE)"); }

StoreStatus Store::checkpoint_full() const { return run_checkpoint(*this, "PRAGMA wal_checkpoint(FULL)"); }

StoreStatus Store::attach_suite_container(const fs::path& container, CatalogSourceRegistrar& registrar) const {
  if (shared_->path) {
    if (auto registered = registrar.register_catalog_source(container, *shared_->path); !registered) {
      return tavo_core::err(std::move(registered).error());
    }
  }
  std::unique_lock lock(shared_->suite_mutex);
  shared_->suite_container = container;
  return tavo_core::ok;
}

namespace {

template <class Record, class Mapper>
StoreResult<std::vector<Record>> list(sqlite::Connection& connection, std::string_view sql, Mapper map) {
  TAVO_ASSIGN_OR_RETURN(auto stmt, connection.prepare(sql));
  std::vector<Record> records;
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(auto more, stmt.step());
    if (!more) return records;
    TAVO_ASSIGN_OR_RETURN(auto record, map(stmt));
    records.push_back(std::move(record));
  }
}

void raise_to(std::int64_t& latest, const std::optional<tavo_core::Instant>& t) {
  if (t) latest = std::max(latest, t->unix_seconds());
}

}  // namespace

StoreResult<std::vector<tavo_core::Client>> Store::list_clients() const {
  auto connection = lock_connection();
  return list<tavo_core::Client>(*connection, fmt::format("SELECT {} FROM client ORDER BY name ASC", rows::CLIENT_COLUMNS),
                      rows::map_client_row);
}

StoreResult<std::vector<tavo_core::Project>> Store::list_projects() const {
  auto connection = lock_connection();
  return list<tavo_core::Project>(*connection, fmt::format("SELECT {} FROM project ORDER BY name ASC", rows::PROJECT_COLUMNS),
                       rows::map_project_row);
}

StoreResult<PhoneCatalogInput> Store::clients_and_projects(tavo_core::Instant now) const {
  TAVO_ASSIGN_OR_RETURN(auto clients, list_clients());
  TAVO_ASSIGN_OR_RETURN(auto projects, list_projects());

  std::int64_t latest = std::numeric_limits<std::int64_t>::min();
  bool any_time = false;
  for (const auto& c : clients) {
    any_time = any_time || c.created_at || c.updated_at;
    raise_to(latest, c.created_at);
    raise_to(latest, c.updated_at);
  }
  for (const auto& p : projects) {
    any_time = any_time || p.created_at || p.updated_at;
    raise_to(latest, p.created_at);
    raise_to(latest, p.updated_at);
  }
  PhoneCatalogInput input;
  input.updated_at_seconds = any_time ? std::min(latest, now.unix_seconds()) : 0;
  for (auto& c : clients) {
    if (c.is_active) input.clients.push_back(std::move(c));
  }
  for (auto& p : projects) {
    if (!p.is_active) continue;
    auto owner = std::find_if(input.clients.begin(), input.clients.end(), [&](const tavo_core::Client& c) { return c.id == p.client_id; });
    if (owner != input.clients.end()) input.projects.emplace_back(std::move(p), *owner);
  }
  return input;
}

fs::path recovery_dir(const fs::path& store_path) {
  const fs::path parent = store_path.parent_path();
  return parent.empty() ? fs::path("recovery") : parent / "recovery";
}

}  // namespace tavo_storage

namespace tavo_storage::backup {

StoreResult<std::string> set_journal_mode_delete(zarvo_graph::sqlite::Connection& connection) {
  TAVO_ASSIGN_OR_RETURN(auto mode, connection.query_text("PRAGMA journal_mode = DELETE"));
  if (!mode) {
    return tavo_core::err(StoreError(
        zarvo_graph::sqlite::SqliteError{SQLITE_NOTFOUND, SQLITE_NOTFOUND, "query returned no rows"}));
  }
  return std::move(*mode);
}

}  // namespace tavo_storage::backup
