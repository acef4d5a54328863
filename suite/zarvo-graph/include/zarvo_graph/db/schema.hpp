#pragma once
// The schemas of the suite store files, as migration lists. The sibling applications open
// the same files, so identifiers, tables, columns, defaults and indexes are a contract.

#include "zarvo_graph/db/store_file.hpp"

namespace zarvo_graph::db {

// core-v1, core-v2, core-v3 for core.sqlite.
MigrationList core_migrations();
// proj-v1 for every <app>.projection.sqlite.
MigrationList projection_migrations();

}  // namespace zarvo_graph::db
