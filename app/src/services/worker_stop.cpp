#include "tavo_app/services/worker_stop.hpp"

#include <utility>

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

WorkerStop& WorkerStop::operator=(WorkerStop&& other) noexcept {
  if (this != &other) {
    if (signal_) signal_->raise();
    signal_ = std::move(other.signal_);
  }
  return *this;
}

WorkerStop::~WorkerStop() {
  if (signal_) signal_->raise();
}

}  // namespace tavo_app::services
