#pragma once
// The status file of a tracked AI session: which entry it is booked on, for which project,
// since when and how many active minutes so far. One copy in the suite container's live folder
// (read by the MCP server's status line), one in the application's restore folder (read at the
// next start). Only the coordinator writes and removes them, one operation at a time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "tavo_agents/agent_tool.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"

namespace tavo_agents {

// Fields in the order of their JSON keys; the three optional ones are written in the restore
// copy only.
struct AISessionLiveStatus {
  std::int64_t active_minutes = 0;
  std::string entry_id;
  std::optional<tavo_core::Instant> last_activity_at;
  std::string project;  // empty when no project name is known
  std::string session_id;
  std::optional<tavo_core::Instant> shared_release_at;
  tavo_core::Instant started_at;
  std::optional<AgentTool> tool;
  tavo_core::Instant updated_at;

  friend bool operator==(const AISessionLiveStatus&, const AISessionLiveStatus&) = default;
};

struct StatusFileError {
  enum class Kind { UnsafeSessionId, Io };
  Kind kind = Kind::Io;
  std::string session_id;  // UnsafeSessionId
  std::error_code io;      // Io

  // "unsafe session id for a file name: <id>", or the file-system error's own text.
  std::string text() const;
};

// <folder>/<session id>.json. An id that is empty, "." or "..", or holds NUL, "/", "\" or ":"
// would leave the folder or name something else, and gives UnsafeSessionId. Touches no file.
tavo_core::Result<std::filesystem::path, StatusFileError> status_file_path(const std::filesystem::path& folder,
                                                                            std::string_view session_id);

// Writes the record as its session's file, creating the folder and its parents when missing.
// An unsafe id creates nothing; any failure leaves the previous file as it was.
tavo_core::Result<void, StatusFileError> write_status_file(const std::filesystem::path& folder,
                                                           const AISessionLiveStatus& status);

// Deletes the session's file; a missing file, an unsafe id or any other failure is ignored.
void remove_status_file(const std::filesystem::path& folder, std::string_view session_id);

// The compact JSON text of the record, byte for byte what write_status_file writes.
std::string status_json(const AISessionLiveStatus& status);

// The record in a status file's bytes: one JSON object (or an array of the nine values in key
// order), optionally surrounded by JSON white space. None when the file is unreadable: a
// required key missing or repeated, a value of the wrong kind, a date-time out of its form.
std::optional<AISessionLiveStatus> parse_status_file(std::string_view bytes);

}  // namespace tavo_agents
