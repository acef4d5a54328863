#pragma once
// The signal that ends the periodic workers: raised by the shutdown, and when the services
// (and with them the application state) are gone, so that a sleeping worker ends at once
// instead of at the end of its sleep. Any thread.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "tavo_core/named_thread.hpp"

namespace tavo_app::services {

class StopSignal {
 public:
  void raise();
  bool raised() const;
  // Sleeps until the deadline or the signal; true when the signal is up.
  bool wait_until(std::chrono::steady_clock::time_point deadline) const;
  template <class Rep, class Period>
  bool wait_for(std::chrono::duration<Rep, Period> pause) const {
    return wait_until(std::chrono::steady_clock::now() +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(pause));
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool raised_ = false;
};

// Owns the workers' signal and their threads: destroyed, it raises the signal and waits for
// the threads; a moved-from owner does nothing.
class WorkerStop {
 public:
  WorkerStop();
  WorkerStop(WorkerStop&& other) noexcept;
  WorkerStop& operator=(WorkerStop&& other) noexcept;
  WorkerStop(const WorkerStop&) = delete;
  WorkerStop& operator=(const WorkerStop&) = delete;
  ~WorkerStop();

  // What a worker keeps to wait on.
  std::shared_ptr<StopSignal> signal() const { return signal_; }
  // Keeps a worker's thread until the owner ends (any thread).
  void own(tavo_core::NamedThread thread) const;

 private:
  struct Threads;
  void stop_and_join();

  std::shared_ptr<StopSignal> signal_;
  std::unique_ptr<Threads> threads_;
};

}  // namespace tavo_app::services
