#pragma once
// The memory and the decisions of agent session tracking: which AI coding sessions are live,
// the time entry each is booked on, their activity, project, tool, branch and transcript. It
// starts an entry when a session begins, lets sessions of one project share an entry that it
// started itself, stops the entry when the last of them ends or idles, offers the review,
// starts the title task and keeps a status file per session to rebuild itself after a restart.
//
// Threads: one mutex, held by the caller (the runner's thread tavo-agents or a link task, never
// a pool thread), guards the whole coordinator; every member below runs with it held, also
// while it waits for the host.

#include <cstdint>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "tavo_agents/agent_settings.hpp"
#include "tavo_agents/coordinator/agent_started_entries.hpp"
#include "tavo_agents/host.hpp"
#include "tavo_agents/status_file.hpp"
#include "tavo_agents/summarizer.hpp"
#include "tavo_agents/watcher/event_watcher.hpp"
#include "tavo_core/named_thread.hpp"

namespace tavo_agents::coordinator {

inline constexpr double kActivityGapSeconds = 300;
inline constexpr std::string_view kDefaultName = "Claude Code";

struct ActivityLog {
  std::unordered_map<std::string, tavo_core::Instant> last_activity;
  std::unordered_map<std::string, std::vector<tavo_core::Instant>> timestamps;

  void record(const std::string& key, const tavo_core::Instant& at);
  void record_pair(const std::string& key, const tavo_core::Instant& first, const tavo_core::Instant& second);
  // Keeps the later of the stored and the given instant.
  void touch(const std::string& key, const tavo_core::Instant& at);
  void forget(const std::string& key);
};

// One title task on a thread of its own; its stop kills a running child. Joined when dropped.
class SummaryTask {
 public:
  SummaryTask(std::stop_source stop, std::shared_future<void> done, tavo_core::NamedThread thread)
      : stop_(std::move(stop)), done_(std::move(done)), thread_(std::move(thread)) {}
  bool finished() const { return done_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // Whether the task finished before the deadline.
  bool wait_until(std::chrono::steady_clock::time_point deadline) const {
    return done_.wait_until(deadline) == std::future_status::ready;
  }
  void cancel() { stop_.request_stop(); }
  void join() { thread_.join(); }

 private:
  std::stop_source stop_;
  std::shared_future<void> done_;
  tavo_core::NamedThread thread_;
};

// The status records of a folder's "*.json" files that parse, sorted by session id; none for a
// folder that cannot be listed.
std::vector<AISessionLiveStatus> read_status_folder(const std::filesystem::path& folder);

// The idle limit of the tool in seconds: at least one minute.
std::int64_t idle_limit_seconds(const AgentIdleMinutes& minutes, AgentTool tool);

// Waits for the tasks until the one deadline and cancels (and joins) those still running then;
// the number cancelled, logged at WARN when not zero.
std::size_t flush_summaries(std::vector<SummaryTask> tasks, std::chrono::steady_clock::duration limit);

class Coordinator {
 public:
  Coordinator(std::shared_ptr<AgentHost> host, std::optional<std::filesystem::path> live_dir,
              std::shared_ptr<const Summarizer> summarizer,
              std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>());

  void restore();
  // Starts or joins an entry for the session; the label "Claude Code" when none is given.
  void start_session_timer(const std::optional<std::string>& label, const std::string& key,
                           const std::string& project_name);
  void end_session(const std::string& key, const tavo_core::Instant& end);
  void expire_idle(const tavo_core::Instant& now, const AgentIdleMinutes& idle_minutes);
  std::optional<FinishedAgentSession> finish_session(std::optional<std::int64_t> active_minutes, const std::string& key,
                                                     const std::optional<tavo_core::Instant>& end, AgentTool tool);
  void write_status(const std::string& key, bool live_copy);
  // Reads the new events and applies them in order; false when tracking may not run now and
  // nothing was read.
  bool drain(watcher::EventWatcher& watcher);
  void spawn_summary(const std::string& entry_id, const std::string& transcript, AgentTool tool,
                     const std::optional<std::string>& branch);
  // The running and finished title tasks, for the flush at shutdown.
  std::vector<SummaryTask> take_summary_tasks();

  std::int64_t active_minutes_of(const std::string& key) const;
  const Clock& clock() const { return *clock_; }
  AgentHost& host() { return *host_; }
  const std::shared_ptr<AgentStartedEntries>& agent_started() const { return agent_started_; }

  // The tables, which the drain reads and writes as well.
  std::optional<std::filesystem::path> live_dir;
  std::optional<std::filesystem::path> restore_dir;
  std::unordered_map<std::string, std::string> sessions;                  // key -> entry id
  std::unordered_map<std::string, tavo_core::Instant> shared_releases;    // entry id -> release
  std::unordered_map<std::string, std::string> projects;                  // key -> project name
  std::unordered_map<std::string, std::string> transcripts;               // key -> transcript path
  std::unordered_map<std::string, std::string> branches;                  // key -> git branch
  std::unordered_map<std::string, AgentTool> tools;                       // key -> tool
  ActivityLog activity;
  std::set<std::string> active;

 private:
  std::vector<SummaryTask> summary_tasks_;
  std::shared_ptr<AgentHost> host_;
  std::shared_ptr<const Clock> clock_;
  std::shared_ptr<AgentStartedEntries> agent_started_ = std::make_shared<AgentStartedEntries>();
  std::shared_ptr<const Summarizer> summarizer_;
};

}  // namespace tavo_agents::coordinator
