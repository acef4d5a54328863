#pragma once
// Everything agent tracking needs of the application goes through AgentHost; time comes from
// Clock. Both are shared and called from agent tracking's own threads (the runner's thread
// tavo-agents, a link task, a title task), never from the GTK main thread: each call blocks
// its caller while the application does the work elsewhere.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavo_agents/agent_settings.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"

namespace tavo_agents {

struct ResolvedProject {
  std::string project_id;
  std::string project_name;
  friend bool operator==(const ResolvedProject&, const ResolvedProject&) = default;
};

struct RunningEntryRef {
  std::string entry_id;
  std::optional<std::string> project_id;
  friend bool operator==(const RunningEntryRef&, const RunningEntryRef&) = default;
};

struct FinalizedEntry {
  std::string entry_id;
  std::optional<std::string> project_id;
  std::optional<std::string> client_id;
  std::optional<std::string> project_name;
  tavo_core::Instant start;
  tavo_core::Instant end;
  friend bool operator==(const FinalizedEntry&, const FinalizedEntry&) = default;
};

// A finished session offered for booking in the review nudge.
struct FinishedAgentSession {
  std::string entry_id;
  std::string project_id;
  std::string client_id;
  std::string project_name;
  tavo_core::Instant start;
  tavo_core::Instant end;
  std::int64_t wallclock_minutes = 0;
  std::int64_t active_minutes = 0;
  friend bool operator==(const FinishedAgentSession&, const FinishedAgentSession&) = default;
};

// No operation fails other than through its result: none, an empty list, 0, or for
// start_timer an error text.
class AgentHost {
 public:
  virtual ~AgentHost() = default;
  virtual AgentSettings agent_settings() = 0;
  // False while an application update is being installed.
  virtual bool may_track() = 0;
  virtual std::optional<ResolvedProject> resolve_project(const std::string& project_name) = 0;
  virtual std::vector<RunningEntryRef> running_entries() = 0;
  // The new running entry's id; an empty id counts as no timer.
  virtual tavo_core::Result<std::string, std::string> start_timer(const std::string& project_id, const std::string& label) = 0;
  // Stops the running entry at the end (now when none); none when it was not running or the
  // stop was refused.
  virtual std::optional<FinalizedEntry> finalize_entry(const std::string& entry_id,
                                                       const std::optional<tavo_core::Instant>& end) = 0;
  virtual std::uint64_t desktop_active_minutes(const tavo_core::Instant& start, const tavo_core::Instant& end) = 0;
  virtual void offer_session_review(const FinishedAgentSession& session) = 0;
  // Makes the title the entry's description when the entry still exists.
  virtual void apply_session_title(const std::string& entry_id, const std::string& title) = 0;
  virtual void request_snapshot() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual tavo_core::Instant now() const = 0;
};

// The operating system's wall clock in UTC.
class SystemClock final : public Clock {
 public:
  tavo_core::Instant now() const override { return tavo_core::Instant::now(); }
};

}  // namespace tavo_agents
