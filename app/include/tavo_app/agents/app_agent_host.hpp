#pragma once
// The application as agent tracking sees it: settings, projects, running entries, timer starts
// and stops under the application's own rules, desktop activity, the review nudge and session
// titles. It holds the application state weakly; once the state is gone every operation gives
// its neutral answer (defaults, none, an empty list, 0, or "shutting down").
//
// Threads: called by agent tracking's own threads (the runner, the link worker, title tasks),
// never the GTK main thread or a thread of the blocking pool: timer starts and stops run on the
// blocking pool while the caller waits.

#include <memory>

#include "tavo_agents/host.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::services::agents {

inline constexpr std::string_view kLogTarget = "tavo_app::services::agents";
inline constexpr std::string_view kShuttingDown = "shutting down";

class AppAgentHost final : public tavo_agents::AgentHost {
 public:
  explicit AppAgentHost(std::weak_ptr<const state::AppState> state) : state_(std::move(state)) {}

  tavo_agents::AgentSettings agent_settings() override;
  bool may_track() override;
  // The one active project the reference ("Client / Project" or a project alone) names.
  std::optional<tavo_agents::ResolvedProject> resolve_project(const std::string& reference) override;
  std::vector<tavo_agents::RunningEntryRef> running_entries() override;
  // A parallel entry marked as started by a link, the label (trimmed) as its description.
  tavo_core::Result<std::string, std::string> start_timer(const std::string& project_id,
                                                          const std::string& label) override;
  std::optional<tavo_agents::FinalizedEntry> finalize_entry(const std::string& entry_id,
                                                            const std::optional<tavo_core::Instant>& end) override;
  std::uint64_t desktop_active_minutes(const tavo_core::Instant& start, const tavo_core::Instant& end) override;
  void offer_session_review(const tavo_agents::FinishedAgentSession& session) override;
  void apply_session_title(const std::string& entry_id, const std::string& title) override;
  void request_snapshot() override;

 private:
  std::weak_ptr<const state::AppState> state_;
};

}  // namespace tavo_app::services::agents
