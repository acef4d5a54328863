#include "tavo_app/services/worker_stop.hpp"

#include <utility>
#include <vector>

namespace tavo_app::services {

void StopSignal::raise() {
  {
    std::lock_guard lock(mutex_);
    raised_ = true;
  }
  changed_.notify_all();
}

bool StopSignal::raised() const {
  std::lock_guard lock(mutex_);
  return raised_;
}

bool StopSignal::wait_until(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_until(lock, deadline, [&] { return raised_; });
}

struct WorkerStop::Threads {
  std::mutex mutex;
  std::vector<tavo_core::NamedThread> threads;
};

WorkerStop::WorkerStop() : signal_(std::make_shared<StopSignal>()), threads_(std::make_unique<Threads>()) {}

WorkerStop& WorkerStop::operator=(WorkerStop&& other) noexcept {
  if (this != &other) {
    stop_and_join();
    signal_ = std::move(other.signal_);
    threads_ = std::move(other.threads_);
  }
  return *this;
}

WorkerStop::WorkerStop(WorkerStop&& other) noexcept = default;

WorkerStop::~WorkerStop() { stop_and_join(); }

void WorkerStop::own(tavo_core::NamedThread thread) const {
  if (!threads_) return;
  std::lock_guard lock(threads_->mutex);
  threads_->threads.push_back(std::move(thread));
}

void WorkerStop::stop_and_join() {
  if (signal_) signal_->raise();
  if (!threads_) return;
  std::vector<tavo_core::NamedThread> threads;
  {
    std::lock_guard lock(threads_->mutex);
    threads = std::move(threads_->threads);
  }
  // Each worker ends on the signal or when it finds the state gone; one that lets go of the
  // state last, inside its own body, is not waited for by itself.
  for (auto& thread : threads) thread.join();
}

}  // namespace tavo_app::services
