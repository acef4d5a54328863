#pragma once
// Copies of a database file kept beside it (the copies before a migration): written whole
// under a temporary name and renamed into place, so a copy that was cut short (a killed
// process) never carries a copy's name, and pruned by name.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "zarvo_graph/error.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace zarvo_graph::db {

// The temporary a copy to `target` is written under: "." + its name + ".partial", beside it.
std::filesystem::path partial_copy_path(const std::filesystem::path& target);

// A consistent copy of the connection's main database (VACUUM INTO) as `target`: written to its
// temporary (an earlier one of that name and its journal removed first), then renamed over the
// target. A failure leaves neither file. Sqlite for the copy, Io for the rename.
GraphStatus copy_database(sqlite::Connection& connection, const std::filesystem::path& target);

// In the folder: removes what unfinished copies left (names starting with "." + prefix, and
// journals of names with the prefix), then keeps the newest `keep` copies through
// tavo_core::file_io::prune_prefixed_files. Failures are ignored.
void prune_copies(const std::filesystem::path& folder, std::string_view prefix, std::size_t keep);

}  // namespace zarvo_graph::db
