#pragma once
// The handle of a platform thread that runs an event loop (a D-Bus main loop, an X11 event
// loop). Stopping asks the loop to quit and joins the thread. The owner's thread only (the
// loop's own thread included: it then ends by itself).

#include <functional>

#include "tavo_core/named_thread.hpp"

namespace tavo_platform {

class MessageLoopThread {
 public:
  // `quit` must make the thread's loop end soon from any thread; it may be called after the
  // loop has ended on its own.
  MessageLoopThread(tavo_core::NamedThread thread, std::function<void()> quit)
      : thread_(std::move(thread)), quit_(std::move(quit)) {}
  MessageLoopThread(MessageLoopThread&&) = default;
  MessageLoopThread& operator=(MessageLoopThread&& other) noexcept;  // stops this one first
  MessageLoopThread(const MessageLoopThread&) = delete;
  ~MessageLoopThread() { stop(); }

  // Asks the loop to quit, then joins the thread; safe to call more than once.
  void stop();

 private:
  tavo_core::NamedThread thread_;
  std::function<void()> quit_;
};

}  // namespace tavo_platform
