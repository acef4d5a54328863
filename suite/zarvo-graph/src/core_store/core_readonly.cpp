#include "zarvo_graph/core_store/core_readonly.hpp"

#include <sqlite3.h>

#include "path_text.hpp"

namespace zarvo_graph::core_store {

sqlite::Result<sqlite::Connection> open_core_readonly(const std::filesystem::path& path) {
  const std::string& text = path.native();
  // SQLite would take the text up to a NUL for the whole path and open another file.
  if (!detail::is_valid_utf8(text) || text.find('\0') != std::string::npos)
    return tavo_core::err(sqlite::SqliteError{SQLITE_CANTOPEN, SQLITE_CANTOPEN, "invalid path"});
  TAVO_ASSIGN_OR_RETURN(auto core, sqlite::Connection::open(path, sqlite::Connection::Mode::read_only));
  core.set_busy_timeout(5000);
  return core;
}

}  // namespace zarvo_graph::core_store
