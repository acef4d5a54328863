#pragma once
// How the webhook service runs work later or elsewhere: tasks on the application's async
// threads, blocking work on its pool, and delayed tasks. The application implements it over
// its runtime. Every member may be called from any thread; tasks not run when the runtime
// stops are dropped (and release what they hold).

#include <chrono>
#include <functional>

namespace tavo_webhooks {

class TaskRuntime {
 public:
  virtual ~TaskRuntime() = default;
  virtual void spawn(std::function<void()> task) = 0;
  virtual void spawn_blocking(std::function<void()> job) = 0;
  virtual void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

}  // namespace tavo_webhooks
