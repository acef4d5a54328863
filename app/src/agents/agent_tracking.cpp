#include "tavo_app/agents/agent_tracking.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "tavo_agents/summarizer.hpp"
#include "tavo_agents/watcher/event_watcher.hpp"
#include "tavo_app/agents/app_agent_host.hpp"
#include "tavo_app/orchestrator/start.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/log.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_mcp/setup/installer/environment.hpp"

namespace tavo_app::agents {

// The links' jobs in arrival order; closing it lets the thread end after the job it runs.
struct AgentTracking::LinkQueue {
  void push(std::function<void()> job) {
    {
      std::lock_guard lock(mutex);
      if (closed) return;
      jobs.push_back(std::move(job));
    }
    changed.notify_one();
  }
  // The next job; none once closed.
  std::optional<std::function<void()>> pop() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return closed || !jobs.empty(); });
    if (closed) return std::nullopt;
    auto job = std::move(jobs.front());
    jobs.pop_front();
    return job;
  }
  void close() {
    {
      std::lock_guard lock(mutex);
      closed = true;
      jobs.clear();
    }
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> jobs;
  bool closed = false;
};

tavo_core::Result<std::shared_ptr<AgentTracking>, std::string> AgentTracking::start(TrackingSetup setup) {
  std::shared_ptr<AgentTracking> tracking(new AgentTracking());
  auto coordinator = std::make_shared<tavo_core::Guarded<tavo_agents::coordinator::Coordinator>>(
      std::in_place, std::move(setup.host), setup.events_dir / "_live", std::move(setup.summarizer),
      std::move(setup.clock));
  coordinator->lock()->restore_dir = setup.restore_dir;
  tracking->started_ = coordinator->lock()->agent_started();
  tracking->coordinator_ = coordinator;
  tracking->links_ = std::make_shared<LinkQueue>();

  auto links = tavo_core::NamedThread::start("tavo-agent-links", [queue = tracking->links_] {
    while (auto job = queue->pop()) (*job)();
  });
  if (!links) return tavo_core::err(std::move(links).error());
  tracking->link_thread_ = std::move(*links);

  auto done = std::make_shared<std::promise<void>>();
  tracking->runner_done_ = done->get_future().share();
  tavo_agents::watcher::EventWatcher watcher(setup.events_dir, setup.events_dir / ".offsets.json");
  auto runner = tavo_core::NamedThread::start(
      "tavo-agents", [watcher = std::move(watcher), timing = setup.timing, coordinator = tracking->coordinator_,
                      shutdown = tracking->shutdown_, done]() mutable {
        tavo_agents::runner::run(std::move(watcher), timing, std::move(coordinator), std::move(shutdown));
        done->set_value();
      });
  if (!runner) {
    tracking->links_->close();
    return tavo_core::err(std::move(runner).error());
  }
  tracking->runner_thread_ = std::move(*runner);
  return tracking;
}

AgentTracking::~AgentTracking() {
  shutdown_->signal();
  if (links_) links_->close();
  link_thread_.join();
  runner_thread_.join();
}

std::set<std::string> AgentTracking::live_entry_ids() const { return started_ ? started_->copy() : std::set<std::string>{}; }

std::optional<teardown::AgentTrackingWait> AgentTracking::take_runner() {
  if (runner_taken_->exchange(true)) return std::nullopt;
  return teardown::AgentTrackingWait{[shutdown = shutdown_] { shutdown->signal(); }, runner_done_, kRunnerStopLimit};
}

void AgentTracking::request_stop() { shutdown_->signal(); }

void AgentTracking::start_session_timer(const std::string& session, const std::string& project,
                                        const std::optional<std::string>& note) {
  links_->push([coordinator = coordinator_, session, project, note] {
    coordinator->lock()->start_session_timer(note, session, project);
  });
}

void AgentTracking::stop_session(const std::string& session) {
  links_->push([coordinator = coordinator_, session] {
    (void)coordinator->lock()->finish_session(std::nullopt, session, std::nullopt, tavo_agents::AgentTool::claude);
  });
}

void start_agent_tracking(const std::shared_ptr<state::AppState>& state) {
  using orchestrator::kStartLogTarget;
  auto container = zarvo_graph::core_store::container_dir();
  if (!container) {
    tavo_core::log::warn(kStartLogTarget, "agent tracking not started (container): {}", container.error().message());
    return;
  }
  std::shared_ptr<const tavo_agents::Summarizer> summarizer;
  if (!state->demo()) {
    if (auto environment = zarvo_mcp::setup::installer::Environment::detect()) {
      summarizer = tavo_agents::build_tracker(*environment, nullptr);
    }
  }
  TrackingSetup setup;
  setup.host = std::make_shared<services::agents::AppAgentHost>(std::weak_ptr<const state::AppState>(state));
  setup.events_dir = *container / "ai-sessions";
  setup.restore_dir = state->paths().data_dir / "agent-sessions";
  setup.summarizer = std::move(summarizer);
  auto tracking = AgentTracking::start(setup);
  if (!tracking) {
    tavo_core::log::warn(kStartLogTarget, "agent tracking not started: {}", tracking.error());
    return;
  }
  if (!state->services().agents->set(std::move(*tracking))) return;
  tavo_core::log::info(kStartLogTarget, "agent tracking started ({})", setup.events_dir.string());
}

}  // namespace tavo_app::agents
