#include "tavo_app/process/lifecycle_flags.hpp"

namespace tavo_app::lifecycle {

void ServicesStopped::mark() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  changed_.notify_all();
}

bool ServicesStopped::is_set() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool ServicesStopped::wait_for(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [this] { return set_; });
  return set_;
}

Flags& flags() {
  static Flags instance;
  return instance;
}

}  // namespace tavo_app::lifecycle
