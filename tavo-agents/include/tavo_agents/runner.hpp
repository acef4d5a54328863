#pragma once
// The agent tracking runner: restores the coordinator, drains the event files at once and then
// every period, ends idle sessions after each periodic drain and, at shutdown, gives the
// running title tasks one deadline. It runs on its own thread, tavo-agents; the coordinator's
// one mutex is held from the start of a drain to the end of the idle expiry after it.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "tavo_agents/coordinator/coordinator.hpp"
#include "tavo_agents/watcher/event_watcher.hpp"
#include "tavo_core/guarded.hpp"

namespace tavo_agents::runner {

using SharedCoordinator = std::shared_ptr<const tavo_core::Guarded<coordinator::Coordinator>>;

// Set once by the application at shutdown; wakes the runner at once. Any thread.
class ShutdownSignal {
 public:
  void signal() {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    changed_.notify_all();
  }
  // Waits until the deadline or the signal; true when signalled.
  bool wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return signalled_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_ = false;
};

struct Timing {
  std::chrono::milliseconds period{5000};
  std::chrono::milliseconds flush_limit{5000};
};

// Returns when shutdown was signalled and the title tasks were flushed. Never fails.
void run(watcher::EventWatcher watcher, Timing timing, SharedCoordinator coordinator,
         std::shared_ptr<ShutdownSignal> shutdown);

}  // namespace tavo_agents::runner
