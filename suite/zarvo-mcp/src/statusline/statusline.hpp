#pragma once
// The parts of the `statusline` subcommand, apart for their tests.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/instant.hpp"

namespace zarvo_mcp::statusline {

inline constexpr std::int64_t kLiveStaleSeconds = 900;
inline constexpr std::chrono::seconds kPreviousCommandTimeout{10};

// What the desktop application writes per tracked session.
struct LiveStatus {
  std::string project;
  std::int64_t active_minutes = 0;
  tavo_core::Instant updated_at;
};

// The first non-empty string of session_id, sessionId, thread-id, conversation_id.
std::optional<std::string> session_id_from_input(std::string_view input);
// An object (each member once) or an array of the three values; nothing when unreadable.
std::optional<LiveStatus> parse_live_status(std::string_view text);
// "⏱ 45m · Project"; nothing when updated more than limit whole seconds before now.
std::optional<std::string> format_live_segment(const LiveStatus& status, const tavo_core::Instant& now,
                                               std::int64_t limit_seconds);
// The segment of <live>/<id>.json for a safe id.
std::optional<std::string> live_segment(std::string_view session_id, const std::filesystem::path& live_folder,
                                        const tavo_core::Instant& now);
// original.command of the saved file when original.type is absent or "command".
std::optional<std::string> previous_command(std::string_view saved);
// An absolute CLAUDE_CODE_GIT_BASH_PATH that is a file, else /bin/sh (any POSIX shell with -c).
std::optional<std::filesystem::path> find_git_bash(const std::optional<std::string>& git_bash_path,
                                                   const std::function<bool(const std::filesystem::path&)>& is_file);
// The command's standard output, or nothing when it cannot start or outlives the limit (its
// process group is then killed).
std::optional<std::string> run_previous_command(const std::string& command, const std::string& input,
                                                std::chrono::milliseconds limit);
std::string join_line(const std::optional<std::string>& previous, const std::optional<std::string>& segment);

}  // namespace zarvo_mcp::statusline
