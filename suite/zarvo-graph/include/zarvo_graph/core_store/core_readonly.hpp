#pragma once
// The read-only open of a core database that the catalog guard checks writes against.

#include <filesystem>

#include "zarvo_graph/sqlite.hpp"

namespace zarvo_graph::core_store {

// Read-only, never creating the file (a missing one is SQLite's cannot-open error), with a
// 5000 ms busy time-out. A path that is not valid UTF-8 or holds a NUL fails before any file
// is touched.
sqlite::Result<sqlite::Connection> open_core_readonly(const std::filesystem::path& path);

}  // namespace zarvo_graph::core_store
