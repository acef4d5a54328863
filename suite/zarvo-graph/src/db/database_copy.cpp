#include "zarvo_graph/db/database_copy.hpp"

#include <cstdio>

#include <string>

#include "tavo_core/file_io.hpp"

namespace zarvo_graph::db {
namespace {

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
  return std::filesystem::path(path.native() + std::string(suffix));
}

}  // namespace

std::filesystem::path partial_copy_path(const std::filesystem::path& target) {
  return target.parent_path() / ("." + target.filename().native() + ".partial");
}

GraphStatus copy_database(sqlite::Connection& connection, const std::filesystem::path& target) {
  const auto partial = partial_copy_path(target);
  const auto journal = with_suffix(partial, "-journal");
  remove_quietly(partial);
  remove_quietly(journal);
  TAVO_ASSIGN_OR_RETURN(auto vacuum, connection.prepare("VACUUM INTO ?1"));
  if (auto copied = vacuum.bind(1, partial.native()).run(); !copied) {
    remove_quietly(partial);
    remove_quietly(journal);
    return tavo_core::err(std::move(copied).error());
  }
  if (std::rename(partial.c_str(), target.c_str()) != 0) {
    const std::error_code failed = tavo_core::file_io::last_os_error();
    remove_quietly(partial);
    return tavo_core::err(GraphError(failed));
  }
  remove_quietly(journal);
  return tavo_core::ok;
}

void prune_copies(const std::filesystem::path& folder, std::string_view prefix, std::size_t keep) {
  const std::string unfinished = "." + std::string(prefix);
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().native();
    if (name.starts_with(unfinished) || (name.starts_with(prefix) && name.ends_with(".sqlite-journal"))) {
      remove_quietly(it->path());
    }
  }
  tavo_core::file_io::prune_prefixed_files(folder, prefix, keep);
}

}  // namespace zarvo_graph::db
