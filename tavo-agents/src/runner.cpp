#include "tavo_agents/runner.hpp"

#include "tavo_core/log.hpp"

namespace tavo_agents::runner {
namespace {

constexpr std::string_view kLogTarget = "tavo_agents::runner";

}  // namespace

void run(watcher::EventWatcher watcher, Timing timing, SharedCoordinator coordinator,
         std::shared_ptr<ShutdownSignal> shutdown) {
  {
    auto locked = coordinator->lock();
    locked->restore();
    (void)locked->drain(watcher);
  }
  // A late tick moves the later ones: each next tick is a whole period after the last drain began.
  auto next_tick = std::chrono::steady_clock::now() + timing.period;
  while (!shutdown->wait_until(next_tick)) {
    next_tick = std::chrono::steady_clock::now() + timing.period;
    auto locked = coordinator->lock();
    if (locked->drain(watcher)) locked->expire_idle(locked->clock().now(), locked->host().agent_settings().idle_minutes);
  }
  tavo_core::log::debug(kLogTarget, "agent tracking: shutdown signalled, flushing summaries");
  auto tasks = coordinator->lock()->take_summary_tasks();
  const std::size_t taken = tasks.size();
  (void)coordinator::flush_summaries(std::move(tasks), timing.flush_limit);
  tavo_core::log::debug(kLogTarget, "agent tracking: stopped ({} summaries flushed or aborted)", taken);
}

}  // namespace tavo_agents::runner
