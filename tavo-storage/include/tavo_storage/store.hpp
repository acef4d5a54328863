#pragma once
// The shared handle of the application database tavo.sqlite: one connection behind a mutex,
// the suite container once attached, the user's time zone and the change listeners that every
// store write notifies after its commit. Copies of a Store share one object; the connection
// closes when the last copy goes.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_storage/change.hpp"
#include "tavo_storage/error.hpp"
#include "tavo_storage/models.hpp"
#include "tavo_storage/time_zone.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage {

// Registers the store file as this application's catalog source in the suite core
// (zarvo_graph::catalog::register_catalog_source for the application Tavo).
class CatalogSourceRegistrar {
 public:
  virtual ~CatalogSourceRegistrar() = default;
  virtual zarvo_graph::GraphStatus register_catalog_source(const std::filesystem::path& container,
                                                           const std::filesystem::path& store_file) = 0;
};

// What the phone catalog is built from: the active clients, the active projects of those clients
// (each with its client) and the catalog's change time in whole seconds since 1970.
struct PhoneCatalogInput {
  std::vector<Client> clients;
  std::vector<std::pair<Project, Client>> projects;
  std::int64_t updated_at_seconds = 0;
};

class Store {
 public:
  using ChangeCallback = std::function<void(const StoreChangeSet&)>;

  // The store's connection, held for the whole of one query sequence or write transaction.
  class LockedConnection {
   public:
    zarvo_graph::sqlite::Connection& operator*() const { return *connection_; }
    zarvo_graph::sqlite::Connection* operator->() const { return connection_; }

   private:
    friend class Store;
    LockedConnection(std::unique_lock<std::mutex> lock, zarvo_graph::sqlite::Connection* connection)
        : lock_(std::move(lock)), connection_(connection) {}
    std::unique_lock<std::mutex> lock_;
    zarvo_graph::sqlite::Connection* connection_;
  };

  // A handle over a prepared connection (tavo_storage::db::open_store); open_or_recover builds
  // the application's one store this way.
  Store(std::optional<std::filesystem::path> path, zarvo_graph::sqlite::Connection connection, TimeZone time_zone);

  const std::optional<std::filesystem::path>& path() const;
  // A copy of the attached suite container folder, taken under its read lock.
  std::optional<std::filesystem::path> suite_container() const;
  TimeZone time_zone() const;
  // Waits for the connection mutex.
  LockedConnection lock_connection() const;
  // How many change notifications reached the listeners.
  std::uint64_t change_generation() const;

  // Appends a listener and returns its number (the first gets 1). Listeners are never removed.
  std::uint64_t add_change_listener(ChangeCallback callback) const;
  // Called by every store write after its commit, with the connection mutex released and only
  // when the transaction changed rows. A set without areas reaches nobody.
  void notify_listeners(StoreChangeSet change_set) const;

  // Truncating WAL checkpoint, the last step of shutdown.
  StoreStatus checkpoint() const;
  // Registers the store file with the suite catalog, then remembers the container, so that
  // writes take the suite's locks from now on. A failed registration leaves the store local.
  StoreStatus attach_suite_container(const std::filesystem::path& container, CatalogSourceRegistrar& registrar) const;

  // Every client, every project, each ordered by name (byte order).
  StoreResult<std::vector<Client>> list_clients() const;
  StoreResult<std::vector<Project>> list_projects() const;
  // The phone catalog's input; its time is the latest creation or change of a client or project,
  // at most now.
  StoreResult<PhoneCatalogInput> clients_and_projects(tavo_core::Instant now) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// The folder "recovery" beside the store file, for safety copies made before destructive work.
std::filesystem::path recovery_dir(const std::filesystem::path& store_path);

}  // namespace tavo_storage

namespace tavo_storage::backup {

// Runs "PRAGMA journal_mode = DELETE" and gives the resulting mode.
StoreResult<std::string> set_journal_mode_delete(zarvo_graph::sqlite::Connection& connection);

}  // namespace tavo_storage::backup
