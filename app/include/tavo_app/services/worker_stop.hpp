#pragma once
// The signal that ends the periodic workers: raised by the shutdown, and when the services
// (and with them the application state) are gone, so that a sleeping worker ends at once
// instead of at the end of its sleep. Any thread.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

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

// Owns the workers' signal and raises it when it is destroyed; a moved-from owner raises
// nothing.
class WorkerStop {
 public:
  WorkerStop() : signal_(std::make_shared<StopSignal>()) {}
  WorkerStop(WorkerStop&& other) noexcept = default;
  WorkerStop& operator=(WorkerStop&& other) noexcept;
  WorkerStop(const WorkerStop&) = delete;
  WorkerStop& operator=(const WorkerStop&) = delete;
  ~WorkerStop();

  // What a worker keeps to wait on.
  std::shared_ptr<StopSignal> signal() const { return signal_; }

 private:
  std::shared_ptr<StopSignal> signal_;
};

}  // namespace tavo_app::services
