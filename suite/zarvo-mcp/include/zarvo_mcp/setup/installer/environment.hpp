#pragma once
// The user's folders and the environment variables that AI tools and AI clients read, gathered
// once. Every operation that looks for such a tool or its files reads the record it is given
// instead of asking the system again. A plain value: any thread may make, keep and share one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo_mcp::setup::installer {

struct Environment {
  std::filesystem::path home;
  // XDG_CONFIG_HOME when it is an absolute path, else home/.config.
  std::filesystem::path roaming_dir;
  // XDG_DATA_HOME when it is an absolute path, else home/.local/share.
  std::filesystem::path local_dir;
  // CODEX_HOME and CLAUDE_CONFIG_DIR; none when unset or empty.
  std::optional<std::filesystem::path> codex_home;
  std::optional<std::filesystem::path> claude_config_dir;
  // PATH unchanged; none only when unset (an empty value counts as set).
  std::optional<std::string> path;

  // Reads the process environment; `home` from HOME, else the password database. None only
  // when neither gives a folder.
  static std::optional<Environment> detect();

  // Whether a folder of `path` holds the name itself as a regular file (links followed) that
  // this user may execute. Empty entries of `path` would mean the current folder, a place the
  // user never chose to run programs from, so they are skipped.
  bool find_on_path(std::string_view command) const;
};

}  // namespace zarvo_mcp::setup::installer
