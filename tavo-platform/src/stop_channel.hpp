#pragma once
// A probe thread's stop channel: closing it ends the thread's wait at once. Any thread may close
// it; the probe thread waits on it between its rounds.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tavo_platform::threads {

class StopChannel {
 public:
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }
  // True when the channel closed within the wait.
  bool wait_closed(std::chrono::nanoseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return closed_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
};

}  // namespace tavo_platform::threads
