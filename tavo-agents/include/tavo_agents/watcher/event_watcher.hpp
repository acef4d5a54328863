#pragma once
// Tailing the event files that the hook script appends to in <container>/ai-sessions: what was
// appended since the last read, complete lines only, each line consumed once also across
// restarts (the read positions live in .offsets.json). Owned by the runner; its thread only.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavo_agents/agent_tool.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"

namespace tavo_agents {

// One line of an event file.
struct AgentSessionEvent {
  enum class Kind { start, activity, end };
  AgentTool tool = AgentTool::claude;
  std::string session_id;
  std::string cwd;
  std::optional<std::string> project;
  std::optional<std::string> transcript_path;
  Kind kind = Kind::activity;
  tavo_core::Instant timestamp;
  friend bool operator==(const AgentSessionEvent&, const AgentSessionEvent&) = default;
};

// The event of one line, or none: no JSON object, a member missing or given twice, an unknown
// tool or kind, a timestamp that is no RFC 3339 date-time.
std::optional<AgentSessionEvent> parse_event_line(std::string_view line);

namespace watcher {

using Offsets = std::map<std::string, std::uint64_t>;

// (name, path) of the regular files "*.jsonl" directly in the folder whose names are UTF-8.
tavo_core::Result<std::vector<std::pair<std::string, std::filesystem::path>>, std::error_code> list_event_files(
    const std::filesystem::path& folder);

// Empty on any failure (missing, unreadable, not an object of unsigned integers).
Offsets load_offsets(const std::filesystem::path& path);

// Compact, names in byte order; a failure is logged at DEBUG.
void save_offsets(const std::filesystem::path& path, const Offsets& offsets);

class EventWatcher {
 public:
  EventWatcher(std::filesystem::path folder, std::filesystem::path offsets_path)
      : folder(std::move(folder)), offsets_path(std::move(offsets_path)) {}

  // The events appended since the last read, ordered by time (within a file never before a
  // line above it). A file is read from its start again when it is shorter than its offset,
  // when it is another file than the one this run last read under that name (replaced), or
  // when the byte before its offset is no line feed (rewritten meanwhile).
  std::vector<AgentSessionEvent> read_new_events();

  std::filesystem::path folder;
  std::filesystem::path offsets_path;
  Offsets offsets;
  bool loaded = false;

 private:
  // The file under a name as this run last read it.
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t changed_ns = 0;
    bool same_file(const Identity& other) const { return device == other.device && inode == other.inode; }
    friend bool operator==(const Identity&, const Identity&) = default;
  };
  static Identity identity_of(const struct stat& info);
  std::map<std::string, Identity> read_this_run_;
};

}  // namespace watcher
}  // namespace tavo_agents
