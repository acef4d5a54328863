#pragma once
// Writes that run on a connection of their own instead of the store's: the batch of catalog
// changes the suite sync derives from the suite catalog, and the insert of a new webhook
// configuration. They use no change capture and notify no listener; with a suite container they
// hold catalog.oslock and pass the catalog guard. A failed call has changed nothing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"
#include "tavo_core/result.hpp"
#include "tavo_storage/error.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage {

// Where the adapters of the suite sync and the webhooks find the store.
struct StoreLocation {
  std::filesystem::path store_file;
  std::optional<std::filesystem::path> suite_container;
};

// A column that an update either leaves alone (absent), sets to NULL (inner absent) or sets to a value.
template <class T>
using ColumnChange = std::optional<std::optional<T>>;

struct DeleteClient {
  std::string id;
};
struct DeleteProject {
  std::string id;
};
struct InsertClient {
  tavo_core::Client client;
};
struct InsertProject {
  tavo_core::Project project;
};
struct UpdateClient {
  std::string id;
  std::optional<bool> is_active;
  std::optional<std::string> name;
  std::optional<std::string> color;
  std::optional<std::string> zg_org_id;
  std::optional<tavo_core::Instant> updated_at;
};
struct UpdateProject {
  std::string id;
  std::optional<std::string> name;
  std::optional<bool> is_active;
  std::optional<double> hourly_rate;
  std::optional<std::string> client_id;
  std::optional<std::string> zg_engagement_id;
  std::optional<tavo_core::Instant> updated_at;
};
struct UpdateTimeEntry {
  std::string id;
  ColumnChange<std::string> project_id;
  ColumnChange<std::string> client_id;
  std::optional<bool> billable;
  ColumnChange<std::string> zg_invoice_ref;
  ColumnChange<double> frozen_earnings;
  std::optional<tavo_core::Instant> updated_at;
};

// One change of a batch; the batch applies in list order.
using CatalogChange = std::variant<DeleteClient, DeleteProject, InsertClient, InsertProject, UpdateClient,
                                   UpdateProject, UpdateTimeEntry>;

// The whole batch in one transaction on a connection of its own; true when any row changed. A
// delete of a client that still has entries or projects, or of a project that still has
// entries, fails the whole batch. The caller holds catalog.oslock when a container is given.
StoreResult<bool> apply_catalog_changes_tx(const std::filesystem::path& store_file,
                                           const std::optional<std::filesystem::path>& suite_container,
                                           const std::vector<CatalogChange>& changes);
// Inserts the complete configuration; an id that exists fails with the constraint error.
StoreStatus insert_webhook_tx(const std::filesystem::path& store_file,
                              const std::optional<std::filesystem::path>& suite_container,
                              const tavo_core::WebhookConfig& webhook);

// The entry points: catalog.oslock when the location has a container, then the transaction.
// The batch's error as it is, for callers that tell its kinds apart (the suite sync)...
StoreResult<bool> apply_catalog_changes_reporting(const StoreLocation& location,
                                                  const std::vector<CatalogChange>& changes);
// ...and the others with errors as their display text.
tavo_core::Result<bool, std::string> apply_catalog_changes(const StoreLocation& location,
                                                           const std::vector<CatalogChange>& changes);
tavo_core::Result<void, std::string> insert_webhook(const StoreLocation& location,
                                                    const tavo_core::WebhookConfig& webhook);

}  // namespace tavo_storage

namespace tavo_storage::db {

// A read-write connection to the store file beside the store's own: busy time-out 5000 ms and
// foreign keys on; no journal mode set, no capture tables. A path that is not UTF-8 text fails.
zarvo_graph::sqlite::Result<zarvo_graph::sqlite::Connection> open_connection(const std::filesystem::path& store_file);

}  // namespace tavo_storage::db
