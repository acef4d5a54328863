#pragma once
// ProjectionStore: the write handle on one application's <app>.projection.sqlite (its nodes
// and their full-text index). It has no writer lock of its own: node writes take the catalog
// lock around it, and SQLite's locking covers the rest.

#include <filesystem>
#include <memory>

#include "zarvo_graph/error.hpp"
#include "zarvo_graph/guarded_connection.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph::projection {

class ProjectionStore {
 public:
  // Ensures the container folder, then opens and migrates <container>/<app>.projection.sqlite.
  static GraphResult<ProjectionStore> open(const std::filesystem::path& container, SuiteApp app);

  const std::filesystem::path& container() const { return container_; }
  const std::filesystem::path& path() const { return path_; }
  SuiteApp app() const { return app_; }

  // StoreUnavailable "projection connection poisoned" once an exception escaped a holder.
  GraphResult<ConnectionGuard> lock_connection() { return connection_->lock(); }

  // Removes the node with that URN in one immediate transaction; no error when there is none.
  GraphStatus delete_node(const SuiteUrn& urn);

 private:
  ProjectionStore(std::filesystem::path container, std::filesystem::path path, SuiteApp app,
                  sqlite::Connection connection);

  std::filesystem::path container_;
  std::filesystem::path path_;
  SuiteApp app_;
  std::unique_ptr<GuardedConnection> connection_;
};

}  // namespace zarvo_graph::projection
