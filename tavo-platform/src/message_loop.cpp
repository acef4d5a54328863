#include "tavo_platform/message_loop.hpp"

#include <utility>

namespace tavo_platform {

void MessageLoopThread::stop() {
  if (quit_) std::exchange(quit_, nullptr)();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  if (thread_.joinable()) thread_.detach();  // stop ran on the loop's own thread: it ends by itself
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
