#include "tavo_app/process/teardown.hpp"

#include <algorithm>
#include <atomic>

#include "tavo_core/named_thread.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::teardown {
namespace {

using Clock = std::chrono::steady_clock;

// Waiters look at it between short waits for their task, so raising it needs no wake-up.
struct HurrySignal {
  std::atomic<bool> raised{false};
};

HurrySignal& signal() {
  static HurrySignal instance;
  return instance;
}

long long whole_ms(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Waits for the task until the instant; a short slice at a time so that a raised hurry
// signal is seen while waiting.
enum class WaitEnd { task, deadline, hurry };
WaitEnd wait_task_or_hurry(const std::shared_future<void>& task, Clock::time_point until, bool watch_hurry) {
  auto& s = signal();
  for (;;) {
    if (task.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return WaitEnd::task;
    if (watch_hurry && s.raised.load()) return WaitEnd::hurry;
    const auto now = Clock::now();
    if (now >= until) return WaitEnd::deadline;
    const auto slice = std::min<Clock::duration>(until - now, std::chrono::milliseconds(5));
    if (task.wait_for(slice) == std::future_status::ready) return WaitEnd::task;
  }
}

}  // namespace

void timed_step(std::string_view step, const std::function<void()>& action) {
  const auto start = Clock::now();
  if (action) action();
  tavo_core::log::debug(kLogTarget, "shutdown: {} {} ms", step, whole_ms(Clock::now() - start));
}

void hurry() { signal().raised.store(true); }

bool hurried() { return signal().raised.load(); }

bool join_with_deadline(const std::shared_future<void>& task, std::chrono::milliseconds limit) {
  const auto start = Clock::now();
  const auto deadline = start + limit;
  const WaitEnd first = wait_task_or_hurry(task, deadline, true);
  if (first == WaitEnd::task) return true;
  if (first == WaitEnd::deadline) return false;
  const auto elapsed = Clock::now() - start;
  const auto remaining = elapsed >= limit ? Clock::duration::zero() : Clock::duration(limit) - elapsed;
  const auto granted = std::min<Clock::duration>(remaining, kHurryCap);
  tavo_core::log::debug(kLogTarget, "shutdown: hurried — waiting at most {} ms more", whole_ms(granted));
  return wait_task_or_hurry(task, Clock::now() + granted, false) == WaitEnd::task;
}

bool wait_for_agent_tracking(AgentTrackingWait wait) {
  if (wait.stop) wait.stop();
  return join_with_deadline(wait.runner, wait.limit);
}

bool stop_and_join_on_thread(AgentTrackingWait wait) {
  auto outcome = std::make_shared<std::atomic<bool>>(false);
  auto thread = tavo_core::NamedThread::start("tavo-teardown", [wait = std::move(wait), outcome]() mutable {
    outcome->store(wait_for_agent_tracking(std::move(wait)));
  });
  if (!thread) {
    tavo_core::log::warn(kLogTarget, "shutdown: no teardown thread ({}) — task left to the process exit",
                         thread.error());
    return false;
  }
  thread.value().join();
  return outcome->load();
}

}  // namespace tavo_app::teardown
