#pragma once
// Writing an application's nodes into its projection under the suite's catalog lock, so that
// no node can link an organization or engagement while it is being retired, and none links
// one that was deleted suite-wide.

#include <chrono>
#include <filesystem>
#include <vector>

#include "zarvo_graph/error.hpp"
#include "zarvo_graph/migration_lock.hpp"
#include "zarvo_graph/node_record.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace zarvo_graph::projection {
class ProjectionStore;
}

namespace zarvo_graph::catalog {

// Refuses (StoreUnavailable kDeletedSuiteWide) a node whose props refer to an item deleted
// suite-wide, reading core.sqlite through its own read-only connection. Without a regular
// core.sqlite, and for props that are no JSON, the node passes.
GraphStatus ensure_node_refs_not_deleted(const std::filesystem::path& container, const NodeRecord& node);
// The same for several nodes, reading the deleted items once.
GraphStatus ensure_nodes_not_deleted(const std::filesystem::path& container, const std::vector<NodeRecord>& nodes);

// Inside the caller's transaction on a projection: inserts the node, or replaces every column
// but rowid of the node with the same URN.
GraphStatus upsert_node(sqlite::Connection& projection, const NodeRecord& node);
GraphStatus upsert_nodes(sqlite::Connection& projection, const std::vector<NodeRecord>& nodes);

// Takes the catalog lock within the wait, checks the nodes, then writes them in one immediate
// transaction on the projection. One attempt: a busy projection is returned as an error.
GraphStatus upsert_nodes_locked(const migration_lock::MigrationLock& catalog_lock, std::chrono::nanoseconds wait,
                                projection::ProjectionStore& store, const std::vector<NodeRecord>& nodes);

// upsert_nodes_locked for one node with <container>/catalog.oslock and a 10 s wait, after
// making sure the container folder exists.
GraphStatus write_under_catalog_lock(projection::ProjectionStore& store, const NodeRecord& node);
// The same for several nodes in one transaction: all of them or, on any refusal, none.
GraphStatus write_under_catalog_lock(projection::ProjectionStore& store, const std::vector<NodeRecord>& nodes);

}  // namespace zarvo_graph::catalog
