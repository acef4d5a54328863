#include "zarvo_graph/core_store/container.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "suite_words.hpp"

namespace zarvo_graph::core_store {
namespace {

std::optional<std::string> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> home_dir() {
  if (auto home = non_empty_env("HOME")) return std::filesystem::path(*home);
  const struct passwd* entry = ::getpwuid(::getuid());
  if (entry && entry->pw_dir && *entry->pw_dir) return std::filesystem::path(entry->pw_dir);
  return std::nullopt;
}

std::vector<std::string> path_components(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  if (!text.empty() && text[0] == '/') {
    parts.emplace_back("/");
    i = 1;
  }
  while (i <= text.size()) {
    const std::size_t end = std::min(text.find('/', i), text.size());
    std::string part = text.substr(i, end - i);
    const bool keep = !part.empty() && !(part == "." && !parts.empty());
    if (keep) parts.push_back(std::move(part));
    i = end + 1;
  }
  return parts;
}

bool is_directory_following_links(const std::filesystem::path& dir) {
  struct stat info {};
  return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

GraphResult<std::filesystem::path> container_dir() {
  if (auto dir = non_empty_env("ZARVO_CONTAINER_DIR")) return std::filesystem::path(*dir);
  if (auto dir = default_container_dir()) return *dir;
  return tavo_core::err(GraphError::container_unavailable());
}

std::optional<std::filesystem::path> default_container_dir() {
  auto data_home = non_empty_env("XDG_DATA_HOME");
  if (data_home && data_home->front() == '/') return std::filesystem::path(*data_home) / "zarvo";
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".local" / "share" / "zarvo";
}

bool is_default_container_dir(const std::filesystem::path& dir) {
  auto fallback = default_container_dir();
  if (!fallback) return false;
  if (fallback->native() == dir.native()) return true;
  return path_components(fallback->native()) == path_components(dir.native());
}

GraphStatus ensure_container_dir(const std::filesystem::path& dir) {
  if (is_directory_following_links(dir)) return tavo_core::ok;
  const auto parent = dir.parent_path();
  if (!parent.empty()) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) return tavo_core::err(GraphError(error));
  }
  if (::mkdir(dir.c_str(), 0755) == 0) return tavo_core::ok;
  const std::error_code created{errno, std::system_category()};
  if (created.value() == EEXIST && is_directory_following_links(dir)) return tavo_core::ok;
  return tavo_core::err(GraphError(created));
}

std::filesystem::path runtime_dir(const std::filesystem::path& container) { return container / "runtime"; }
std::filesystem::path cursors_dir(const std::filesystem::path& container) { return container / "cursors"; }
std::filesystem::path ai_sessions_dir(const std::filesystem::path& container) { return container / "ai-sessions"; }
std::filesystem::path core_db_path(const std::filesystem::path& container) { return container / "core.sqlite"; }

std::filesystem::path projection_db_path(const std::filesystem::path& container, std::string_view app_id) {
  return container / (std::string(app_id) + ".projection.sqlite");
}

std::filesystem::path projection_db_path(const std::filesystem::path& container, SuiteApp app) {
  return projection_db_path(container, zarvo_graph::detail::app_word(app));
}

}  // namespace zarvo_graph::core_store
