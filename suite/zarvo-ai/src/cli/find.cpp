#include "zarvo_ai/cli/find.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tavo_core/unicode.hpp"

namespace zarvo_ai::cli {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> profile_dir() {
  if (auto home = variable("HOME")) return std::filesystem::path(*home);
  const passwd* entry = ::getpwuid(::getuid());
  if (entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir != '\0') return std::filesystem::path(entry->pw_dir);
  return std::nullopt;
}

// The non-empty entries of PATH; an empty one would mean the current folder.
std::vector<std::filesystem::path> path_entries() {
  std::vector<std::filesystem::path> entries;
  const char* value = std::getenv("PATH");
  if (value == nullptr) return entries;
  std::string_view rest = value;
  while (true) {
    const auto colon = rest.find(':');
    if (const auto entry = rest.substr(0, colon); !entry.empty()) entries.emplace_back(entry);
    if (colon == std::string_view::npos) return entries;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

std::vector<std::filesystem::path> install_dirs() {
  std::vector<std::filesystem::path> dirs;
  const auto profile = profile_dir();
  if (profile) {
    dirs.push_back(*profile / ".local" / "bin");
    dirs.push_back(*profile / ".claude" / "local");
  }
  if (auto appdata = variable("APPDATA")) dirs.push_back(std::filesystem::path(*appdata) / "npm");
  if (auto local = variable("LOCALAPPDATA")) {
    const std::filesystem::path base(*local);
    dirs.push_back(base / "Programs" / "Ollama");
    dirs.push_back(base / "Microsoft" / "WinGet" / "Links");
    dirs.push_back(base / "Volta" / "bin");
    dirs.push_back(base / "pnpm");
  }
  if (auto programs = variable("ProgramFiles")) {
    dirs.push_back(std::filesystem::path(*programs) / "Ollama");
    dirs.push_back(std::filesystem::path(*programs) / "nodejs");
  }
  if (profile) {
    dirs.push_back(*profile / "scoop" / "shims");
    dirs.push_back(*profile / ".bun" / "bin");
  }
  return dirs;
}

std::vector<std::filesystem::path> candidate_files(const std::filesystem::path& folder, std::string_view name) {
  return {folder / name};
}

bool is_regular_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> find_executable(std::string_view name) {
  const std::string_view trimmed = tavo_core::unicode::trim(name);
  if (trimmed.empty()) return std::nullopt;
  if (trimmed.find('/') != std::string_view::npos) {
    std::filesystem::path path(trimmed);
    if (cli::is_regular_file(path)) return path;
    return std::nullopt;
  }
  auto folders = install_dirs();
  for (auto& entry : path_entries()) folders.push_back(std::move(entry));
  for (const auto& folder : folders)
    for (const auto& candidate : candidate_files(folder, trimmed))
      if (cli::is_regular_file(candidate)) return candidate;
  return std::nullopt;
}

Launch resolve_npm_shim(const std::filesystem::path& executable) { return Launch{executable, {}}; }

std::string child_path_value() {
  auto folders = install_dirs();
  for (auto& entry : path_entries()) folders.push_back(std::move(entry));
  std::string joined;
  for (const auto& folder : folders) {
    if (folder.native().find(':') != std::string::npos) {
      const char* current = std::getenv("PATH");
      return current != nullptr ? current : "";
    }
    if (!joined.empty()) joined += ':';
    joined += folder.native();
  }
  return joined;
}

}  // namespace zarvo_ai::cli
