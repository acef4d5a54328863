#include "zarvo_mcp/setup/installer/environment.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace zarvo_mcp::setup::installer {
namespace {

std::optional<std::string> non_empty_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> home_from_password_database() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

// A relative XDG folder would depend on the current folder; the base directory rules say to
// ignore it.
std::filesystem::path absolute_or(const char* variable, std::filesystem::path fallback) {
  if (auto value = non_empty_variable(variable); value && value->front() == '/') return *value;
  return fallback;
}

bool is_executable_file(const std::filesystem::path& candidate) {
  struct stat info {};
  if (::stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::access(candidate.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<Environment> Environment::detect() {
  std::optional<std::filesystem::path> home;
  if (auto value = non_empty_variable("HOME")) home = std::filesystem::path(*value);
  else home = home_from_password_database();
  if (!home) return std::nullopt;

  Environment environment;
  environment.home = *home;
  environment.roaming_dir = absolute_or("XDG_CONFIG_HOME", *home / ".config");
  environment.local_dir = absolute_or("XDG_DATA_HOME", *home / ".local" / "share");
  if (auto value = non_empty_variable("CODEX_HOME")) environment.codex_home = std::filesystem::path(*value);
  if (auto value = non_empty_variable("CLAUDE_CONFIG_DIR")) environment.claude_config_dir = std::filesystem::path(*value);
  if (const char* value = std::getenv("PATH")) environment.path = std::string(value);
  return environment;
}

bool Environment::find_on_path(std::string_view command) const {
  if (!path || command.empty()) return false;
  std::string_view rest = *path;
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty() && is_executable_file(std::filesystem::path(folder) / command)) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace zarvo_mcp::setup::installer
