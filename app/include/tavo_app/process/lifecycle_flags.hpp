#pragma once
// The process-wide lifecycle marks that the start-up failure, the quit paths and the
// second-start callback share. Each boolean is set once by an atomic swap; the
// services-stopped mark wakes every waiter at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tavo_app::lifecycle {

class ServicesStopped {
 public:
  // Sets the mark and wakes all waiters.
  void mark();
  bool is_set() const;
  // Waits until the mark is set or the limit has passed since the call; the mark's value.
  bool wait_for(std::chrono::milliseconds limit) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_ = false;
};

struct Flags {
  std::atomic<bool> startup_failed{false};
  std::atomic<bool> quit_in_progress{false};
  std::atomic<bool> watchdog_started{false};
  ServicesStopped services_stopped;
};

// The one set of the process.
Flags& flags();

}  // namespace tavo_app::lifecycle
