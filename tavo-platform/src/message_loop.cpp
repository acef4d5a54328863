#include "tavo_platform/message_loop.hpp"

#include <utility>

namespace tavo_platform {

void MessageLoopThread::stop() {
  if (quit_) std::exchange(quit_, nullptr)();
  thread_.join();
}

MessageLoopThread& MessageLoopThread::operator=(MessageLoopThread&& other) noexcept {
  if (this != &other) {
    stop();
    thread_ = std::move(other.thread_);
    quit_ = std::move(other.quit_);
  }
  return *this;
}

}  // namespace tavo_platform
