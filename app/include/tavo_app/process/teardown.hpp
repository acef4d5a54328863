#pragma once
// The shutdown toolkit: a runner that executes one named step and logs its duration, the
// process-wide hurry signal that quit paths raise when the process must end soon, and a
// bounded wait for a task that the hurry signal shortens.

#include <chrono>
#include <functional>
#include <future>
#include <string_view>

namespace tavo_app::shell {
class ShellControl;
}

namespace tavo_app::teardown {

inline constexpr std::string_view kLogTarget = "tavo_app::teardown";
// The most a hurried wait still grants.
inline constexpr std::chrono::milliseconds kHurryCap{1500};

// Runs the action, then logs "shutdown: <step> <ms> ms" at debug level (whole milliseconds).
void timed_step(std::string_view step, const std::function<void()>& action);

// Raises the hurry signal (never reset); any thread.
void hurry();
bool hurried();

// Waits at most `limit` for the task; once the hurry signal is up (also before the wait
// starts) at most min(remaining, 1.5 s) more, logging "shutdown: hurried — waiting at most
// <ms> ms more". True when the task ended in the time granted; any end counts.
bool join_with_deadline(const std::shared_future<void>& task, std::chrono::milliseconds limit);

// The start record of "tavo-teardown": how to ask agent tracking's runner task to finish (its
// stop signal), the task, and how long to wait for it.
struct AgentTrackingWait {
  std::function<void()> stop;
  std::shared_future<void> runner;
  std::chrono::milliseconds limit{6000};
};

// The body of "tavo-teardown": sends the stop, then waits for the runner as join_with_deadline
// does. True when the runner ended in the time granted.
bool wait_for_agent_tracking(AgentTrackingWait wait);

// Starts "tavo-teardown" with wait_for_agent_tracking and joins it. False when the runner did
// not end in time or the thread could not start (warning "shutdown: no teardown thread
// (<error>) — task left to the process exit"; the stop is then not sent).
bool stop_and_join_on_thread(AgentTrackingWait wait);

// The once-only stop of the background services, for the update installation before it
// replaces the program: swaps the quit-in-progress mark and returns at once when it was set (a
// quit or an earlier stop has them); otherwise runs the step "orchestrator" when the state is
// registered and sets the services-stopped mark. Any thread but the main one.
void stop_orchestrator_step(shell::ShellControl& app);

}  // namespace tavo_app::teardown
