#include "tavo_app/orchestrator/power.hpp"

#include <utility>
#include <variant>

#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::orchestrator {
namespace {
constexpr std::string_view kLogTarget = "tavo_app::orchestrator";
}

void run_wake_follow_up(std::shared_ptr<state::AppState> state, tavo_core::Instant at, double slept_seconds,
                        const WakeFollowUpHook& day_start) {
  timers::recover_after_wake(*state, at, slept_seconds);
  if (day_start) day_start(*state);
  state->request_snapshot(false);
}

void on_power_event(const std::weak_ptr<state::AppState>& weak, const tavo_platform::power::PowerEvent& event,
                    const WakeFollowUpHook& day_start, tavo_core::NamedThread& follow_up) {
  auto state = weak.lock();
  if (!state) return;
  namespace power = tavo_platform::power;
  if (std::holds_alternative<power::WillSleep>(event)) {
    // Before the handler returns, so the heartbeats carry the moment of the notice.
    timers::heartbeat_tick(*state);
  } else if (const auto* wake = std::get_if<power::DidWake>(&event)) {
    follow_up.join();
    auto started = tavo_core::NamedThread::start(
        "tavo-wake", [weak, at = wake->at, slept = wake->slept_seconds, day_start] {
          if (auto kept = weak.lock()) run_wake_follow_up(std::move(kept), at, slept, day_start);
        });
    if (started) {
      follow_up = std::move(*started);
    } else {
      // Without a thread the recovery still runs, here, so the sleep is never counted as work.
      tavo_core::log::warn(kLogTarget, "wake follow-up thread: {}", started.error());
      run_wake_follow_up(state, wake->at, wake->slept_seconds, day_start);
    }
  } else {
    state->request_snapshot(false);
  }
}

tavo_platform::power::PowerMonitor::Subscriber power_event_handler(std::weak_ptr<state::AppState> weak,
                                                                  WakeFollowUpHook day_start) {
  // The handler is called one event at a time, so the follow-up thread needs no lock of its own.
  auto follow_up = std::make_shared<tavo_core::NamedThread>();
  return [weak = std::move(weak), day_start = std::move(day_start),
          follow_up](const tavo_platform::power::PowerEvent& event) {
    on_power_event(weak, event, day_start, *follow_up);
  };
}

}  // namespace tavo_app::orchestrator
