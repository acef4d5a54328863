#pragma once
// The orchestrator's two start calls of the set-up hook, on the main thread: the service start
// before any window exists (publisher, store preparation, running-timer scan and the services
// of the subsystems this program has), and the start after the surfaces (pending prompts, the
// unreadable-store notice, activity capture, the sleep/wake monitor and the periodic workers).
// Subsystems this program does not have yet are named once in the log and not started.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/orchestrator/power.hpp"
#include "tavo_app/orchestrator/reminder.hpp"
#include "tavo_app/orchestrator/suite_start.hpp"
#include "tavo_app/services/probes.hpp"
#include "tavo_app/services/worker_stop.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/named_thread.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator {

inline constexpr std::string_view kStartLogTarget = "tavo_app::orchestrator";

// What the start reaches of subsystems built elsewhere; an empty member is one this program
// does not have, and its step is skipped with one log line.
struct StartParts {
  using Tick = std::function<void(const state::AppState&)>;
  Tick nudge_tick;       // "tavo-nudge", every 60 s from the start
  Tick nudge_day_start;  // after a wake's recovery
  Tick sync_autostart;   // brings the launch-at-login entry in line
  // Shows a message with one OK button (title key, message key, arguments).
  std::function<void(const state::AppState&, std::string_view, std::string_view, std::vector<std::string>)> show_message;
  // Starts the sleep/wake monitor with its subscriber.
  std::function<std::shared_ptr<services::PowerWatch>(tavo_platform::power::PowerMonitor::Subscriber)> start_power_watch;
  reminder::Notify notify = reminder::desktop_notifier();
  // Starts a named thread, which the services keep until they end; tests count them.
  std::function<tavo_core::Result<tavo_core::NamedThread, std::string>(std::string name, std::function<void()> body)>
      spawn_thread;
};
// The parts of this program: the platform's monitor, libnotify, the runtime's threads.
StartParts program_start_parts();

// The step "agent tracking" of the service start, built above the orchestrator.
using AgentTrackingStart = std::function<void(const std::shared_ptr<state::AppState>&)>;

// Main thread, once, before the surfaces. `presence`: this process holds the suite presence,
// and the suite services start (their action worker asking consent through `suite_consent`).
// Agent tracking starts through `start_agent_tracking`, not in the probe build.
void start_services(const std::shared_ptr<state::AppState>& state, bool presence,
                    const AgentTrackingStart& start_agent_tracking = {}, const SuiteConsentHook& suite_consent = {});

// Main thread, once, after the surfaces.
void start(const std::shared_ptr<state::AppState>& state, const StartParts& parts);

// The state of one periodic worker thread.
struct PeriodicWorker {
  std::chrono::nanoseconds interval;
  std::weak_ptr<state::AppState> state;
  bool run_first = false;
  std::shared_ptr<services::StopSignal> stop;
};
// Ticks (first at once when asked), then sleeps the interval after each tick's end, until the
// state is gone or the stop signal is up; the strong reference lives only through a tick.
void run_periodic_worker(PeriodicWorker worker, const std::function<void(const state::AppState&)>& tick);

// How long "tavo-minute" sleeps at `now`: until 150 ms after the next whole UTC minute.
std::chrono::milliseconds minute_wait(tavo_core::Instant now);
// The body of "tavo-minute": a snapshot request without the data-changed flag after each wait.
void run_minute_ticker(std::weak_ptr<state::AppState> weak, std::shared_ptr<services::StopSignal> stop);

}  // namespace tavo_app::orchestrator
