#pragma once
// Agent session tracking while the program runs, the one handle in the services' agents slot:
// the coordinator behind its one mutex, the runner on its thread tavo-agents, and the timer
// links carried out in order on a thread of their own, tavo-agent-links, so that the
// coordinator's mutex is held by agent tracking's threads only, never by a pool thread that a
// host call waits for. Dropping the handle asks the runner to finish and joins both threads.
//
// Threads: every member may be called from any thread.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "tavo_agents/coordinator/coordinator.hpp"
#include "tavo_agents/runner.hpp"
#include "tavo_app/links/deeplink.hpp"
#include "tavo_app/services/probes.hpp"
#include "tavo_core/named_thread.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::agents {

inline constexpr std::chrono::milliseconds kRunnerStopLimit{6000};

// Where tracking reads and keeps its files, and what it answers to.
struct TrackingSetup {
  std::shared_ptr<tavo_agents::AgentHost> host;
  std::filesystem::path events_dir;   // the event files tailed: <container>/ai-sessions
  std::filesystem::path restore_dir;  // this application's session folder
  std::shared_ptr<const tavo_agents::Summarizer> summarizer;  // none: no titles
  tavo_agents::runner::Timing timing{};
  std::shared_ptr<const tavo_agents::Clock> clock = std::make_shared<tavo_agents::SystemClock>();
};

class AgentTracking final : public services::AgentSessions, public orchestrator::deeplink::AgentLinks {
 public:
  // The coordinator, the runner and the link thread; the system's text when a thread cannot
  // start.
  static tavo_core::Result<std::shared_ptr<AgentTracking>, std::string> start(TrackingSetup setup);
  ~AgentTracking() override;
  AgentTracking(const AgentTracking&) = delete;
  AgentTracking& operator=(const AgentTracking&) = delete;

  std::set<std::string> live_entry_ids() const override;
  std::optional<teardown::AgentTrackingWait> take_runner() override;
  void request_stop() override;

  // Queued for the link thread: the coordinator starts or joins an entry for the session,
  // the note as its label.
  void start_session_timer(const std::string& session, const std::string& project,
                           const std::optional<std::string>& note) override;
  // Queued for the link thread: the session's end as Claude Code's hook would report it,
  // without minutes or end.
  void stop_session(const std::string& session) override;

  const tavo_agents::runner::SharedCoordinator& coordinator() const { return coordinator_; }

 private:
  struct LinkQueue;
  AgentTracking() = default;

  tavo_agents::runner::SharedCoordinator coordinator_;
  std::shared_ptr<tavo_agents::coordinator::AgentStartedEntries> started_;
  std::shared_ptr<tavo_agents::runner::ShutdownSignal> shutdown_ = std::make_shared<tavo_agents::runner::ShutdownSignal>();
  std::shared_ptr<LinkQueue> links_;
  std::shared_future<void> runner_done_;
  std::shared_ptr<std::atomic<bool>> runner_taken_ = std::make_shared<std::atomic<bool>>(false);
  tavo_core::NamedThread link_thread_;
  tavo_core::NamedThread runner_thread_;
};

// The service start's step "agent tracking": the container's ai-sessions folder tailed every
// 5 s, the live status files in its _live folder, this application's agent-sessions folder,
// titles through the AI tools unless in demo mode; the handle goes into the agents slot (a
// second one is dropped). Logs "agent tracking started (<folder>)" or why it did not start.
void start_agent_tracking(const std::shared_ptr<state::AppState>& state);

}  // namespace tavo_app::agents
