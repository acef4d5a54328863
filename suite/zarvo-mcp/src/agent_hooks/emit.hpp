#pragma once
// The parts of the `agent-hook-emit` subcommand, apart for their tests.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"

namespace zarvo_mcp::agent_hooks {

struct EmitArgs {
  std::string tool;
  std::string kind;
  std::string session;
  std::string cwd;
  std::string project;     // empty: none
  std::string transcript;  // empty: none
};

// Four to six arguments, each made valid UTF-8; nothing for any other count.
std::optional<EmitArgs> parse_emit_args(const std::vector<std::string>& arguments);
// "<tool part>-<session part>.jsonl", each part the first 128 characters with every character
// but ASCII letters, digits, "-", "." and "_" as "_".
std::string event_file_name(const EmitArgs& args);
// {"tool": .., "sessionId": .., "cwd": ..[, "project": ..][, "transcriptPath": ..], "kind": .., "timestamp": ..}
// without its line feed.
std::string event_line(const EmitArgs& args, const tavo_core::Instant& now);
// "%Y-%m-%dT%H:%M:%SZ".
std::string utc_timestamp(const tavo_core::Instant& now);
// Appends the line and a line feed to the session's file in the container's ai-sessions folder
// with one append write (repeated until every byte is out).
tavo_core::Result<void, std::error_code> append_event(const std::filesystem::path& container, const EmitArgs& args,
                                                      const tavo_core::Instant& now);

}  // namespace zarvo_mcp::agent_hooks
