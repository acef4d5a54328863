#pragma once
// The one shared copy of the MCP server in the suite container's runtime folder, which AI
// clients and Claude Code's status line run. Every suite application that ships the server
// stages its copy there; several may do so at once and ship different versions, and a client may
// be running the staged file meanwhile. So staging runs under the folder's two file locks, keeps a
// newer copy that another application put there, and never writes over a running file in place.
// Synchronous: it blocks its caller for the lock waits and the copy; any thread may call it.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"
#include "zarvo_graph/migration_lock.hpp"
#include "zarvo_mcp/setup/setup_error.hpp"

namespace zarvo_mcp::setup::runtime {

// The staged server's file name, in the runtime folder and beside the application.
inline constexpr std::string_view kExecutableName = "zarvo-mcp";
inline constexpr std::string_view kVersionFileName = "zarvo-mcp.version";
// The runtime folder's locks, taken in this order and released the other way round.
inline constexpr std::string_view kFirstLock = ".lock";
inline constexpr std::string_view kSecondLock = "runtime.oslock";
// The version of the server this build ships.
inline constexpr std::string_view kShippedVersion = "1.8.0";

struct RuntimeDir {
  std::filesystem::path path;
  // How long each of the two locks is waited for.
  std::chrono::milliseconds lock_timeout{10000};
};

enum class RuntimeOutcome { Installed, Unchanged, KeptNewerRuntime };

// "Installed", "Unchanged", "KeptNewerRuntime": the outcome's text in log lines.
std::string_view outcome_name(RuntimeOutcome outcome);

using Version = std::array<std::uint64_t, 3>;

// Exactly three parts joined by "."; each the digits 0-9 only, optionally after one "+", and
// within 64 bits. The text is not trimmed.
std::optional<Version> parse_version(std::string_view text);

// The folder's version file, trimmed of white space; none when it is missing, unreadable, not
// UTF-8 or blank.
std::optional<std::string> installed_version(const std::filesystem::path& folder);

// Copies `source` (a regular file, links followed; it keeps its permission bits) into the runtime
// folder unless that already holds the same version with its file, or a newer version.
tavo_core::Result<RuntimeOutcome, SetupError> install_runtime(const RuntimeDir& dir, const std::filesystem::path& source,
                                                              std::string_view version);

}  // namespace zarvo_mcp::setup::runtime

namespace zarvo_mcp::setup {

// One suite file lock per name, for `<runtime folder>/<name>`, in list order, none held yet.
std::vector<zarvo_graph::migration_lock::MigrationLock> runtime_lock_set(const std::filesystem::path& runtime_folder,
                                                                          const std::vector<std::string_view>& names);

}  // namespace zarvo_mcp::setup
