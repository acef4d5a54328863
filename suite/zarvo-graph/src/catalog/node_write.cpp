#include "zarvo_graph/catalog/node_write.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <system_error>

#include "tavo_core/json_reader.hpp"
#include "zarvo_graph/catalog.hpp"
#include "zarvo_graph/catalog/lifecycle.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/db/timestamp.hpp"
#include "zarvo_graph/projection.hpp"

namespace zarvo_graph::catalog {
namespace fs = std::filesystem;
namespace {

constexpr std::chrono::seconds kNodeWriteCatalogLockWait{10};
constexpr std::size_t kStatePrefixLength = 14;  // "catalog.state."

constexpr std::string_view kUpsertNodeSql =
    "INSERT INTO nodes (urn, type, app, title, subtitle, timestamp, propsJSON, searchText, updatedAt)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)\n"
    "         ON CONFLICT(urn) DO UPDATE SET\n"
    "           type = excluded.type, app = excluded.app, title = excluded.title,\n"
    "           subtitle = excluded.subtitle, timestamp = excluded.timestamp,\n"
    "           propsJSON = excluded.propsJSON, searchText = excluded.searchText,\n"
    "           updatedAt = excluded.updatedAt";

GraphStatus check_nodes(const fs::path& container, const std::vector<const NodeRecord*>& nodes) {
  const fs::path core_path = core_store::core_db_path(container);
  std::error_code ec;
  if (!fs::is_regular_file(fs::status(core_path, ec)) || ec) return tavo_core::ok;
  auto core = sqlite::Connection::open(core_path, sqlite::Connection::Mode::read_only);
  if (!core) return tavo_core::err(GraphError(std::move(core).error()));
  core->set_busy_timeout(5000);

  std::vector<nlohmann::json> props;
  for (const NodeRecord* node : nodes) {
    auto parsed = tavo_core::json_reader::read(node->props_json);
    if (parsed) props.push_back(std::move(parsed).value());
  }
  if (props.empty()) return tavo_core::ok;

  std::vector<SuiteUrn> deleted;
  {
    auto select = core->prepare("SELECT key FROM meta WHERE substr(key,1,14)='catalog.state.' AND value='deleted'");
    if (!select) return tavo_core::err(GraphError(std::move(select).error()));
    for (;;) {
      auto row = select->step();
      if (!row) return tavo_core::err(GraphError(std::move(row).error()));
      if (!*row) break;
      const std::string key = select->get_text(0);
      if (auto urn = SuiteUrn::parse(std::string_view(key).substr(kStatePrefixLength))) deleted.push_back(std::move(*urn));
    }
  }
  for (const nlohmann::json& value : props) {
    for (const SuiteUrn& urn : deleted) {
      if (!json_refers_to(value, urn)) continue;
      TAVO_ASSIGN_OR_RETURN(const auto state, catalog_state(*core, urn));
      if (state == CatalogItemState::Deleted)
        return tavo_core::err(GraphError::store_unavailable(std::string(kDeletedSuiteWide)));
    }
  }
  return tavo_core::ok;
}

}  // namespace

GraphStatus ensure_node_refs_not_deleted(const fs::path& container, const NodeRecord& node) {
  return check_nodes(container, {&node});
}

GraphStatus ensure_nodes_not_deleted(const fs::path& container, const std::vector<NodeRecord>& nodes) {
  std::vector<const NodeRecord*> pointers;
  for (const NodeRecord& node : nodes) pointers.push_back(&node);
  return check_nodes(container, pointers);
}

GraphStatus upsert_node(sqlite::Connection& projection, const NodeRecord& node) {
  // Publishing writes node after node: the statement stays prepared on the connection.
  auto upsert = projection.prepare_cached(kUpsertNodeSql);
  if (!upsert) return tavo_core::err(GraphError(std::move(upsert).error()));
  const std::optional<std::string> timestamp =
      node.timestamp ? std::optional<std::string>(db::format_timestamp(*node.timestamp)) : std::nullopt;
  auto s = upsert->bind(1, node.urn.to_string())
               .bind(2, node.type)
               .bind(3, node.app.id())
               .bind(4, node.title)
               .bind(5, node.subtitle)
               .bind(6, timestamp)
               .bind(7, node.props_json)
               .bind(8, node.search_text)
               .bind(9, db::format_timestamp(node.updated_at))
               .run();
  if (!s) return tavo_core::err(GraphError(std::move(s).error()));
  return tavo_core::ok;
}

GraphStatus upsert_nodes(sqlite::Connection& projection, const std::vector<NodeRecord>& nodes) {
  for (const NodeRecord& node : nodes) TAVO_TRY(upsert_node(projection, node));
  return tavo_core::ok;
}

GraphStatus upsert_nodes_locked(const migration_lock::MigrationLock& catalog_lock, std::chrono::nanoseconds wait,
                                projection::ProjectionStore& store, const std::vector<NodeRecord>& nodes) {
  return catalog_lock.with_write_lock(wait, [&]() -> GraphStatus {
    TAVO_TRY(ensure_nodes_not_deleted(store.container(), nodes));
    TAVO_ASSIGN_OR_RETURN(auto guard, store.lock_connection());
    auto transaction = sqlite::Transaction::begin(guard.connection(), sqlite::Transaction::Kind::immediate);
    if (!transaction) return tavo_core::err(GraphError(std::move(transaction).error()));
    TAVO_TRY(upsert_nodes(guard.connection(), nodes));
    if (auto committed = transaction->commit(); !committed) return tavo_core::err(GraphError(std::move(committed).error()));
    return tavo_core::ok;
  });
}

GraphStatus write_under_catalog_lock(projection::ProjectionStore& store, const NodeRecord& node) {
  return write_under_catalog_lock(store, std::vector<NodeRecord>{node});
}

GraphStatus write_under_catalog_lock(projection::ProjectionStore& store, const std::vector<NodeRecord>& nodes) {
  TAVO_TRY(core_store::ensure_container_dir(store.container()));
  const auto lock = migration_lock::MigrationLock::for_store(store.container(), "catalog");
  return upsert_nodes_locked(lock, kNodeWriteCatalogLockWait, store, nodes);
}

}  // namespace zarvo_graph::catalog
