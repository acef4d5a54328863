#pragma once
// What the application does with the sleep/wake monitor's events: before a suspend every
// running timer gets its heartbeat; after a wake the slept time is handed to the recovery (on
// the thread "tavo-wake", owned by the subscriber and joined when the monitor lets go of it, so
// the monitor's lock is not held through it); after a clock change the windows are asked to
// show the times by the new clock.

#include <functional>
#include <memory>

#include "tavo_core/instant.hpp"
#include "tavo_core/named_thread.hpp"
#include "tavo_platform/power/power_event.hpp"
#include "tavo_platform/power/power_monitor.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator {

// After the recovery of a wake: the nudge's day start, when the nudges exist.
using WakeFollowUpHook = std::function<void(const state::AppState&)>;

// Called by the monitor on the thread that noticed the event, one call at a time. Nothing
// when the state is gone. A wake's follow-up runs on the thread put in `follow_up` (the one
// before is waited for first); without a thread it runs here.
void on_power_event(const std::weak_ptr<state::AppState>& weak, const tavo_platform::power::PowerEvent& event,
                    const WakeFollowUpHook& day_start, tavo_core::NamedThread& follow_up);

// The follow-up of a DidWake: the recovery, the day start, a snapshot.
void run_wake_follow_up(std::shared_ptr<state::AppState> state, tavo_core::Instant at, double slept_seconds,
                        const WakeFollowUpHook& day_start = {});

// The subscriber the monitor is started with; it keeps only the weak reference.
tavo_platform::power::PowerMonitor::Subscriber power_event_handler(std::weak_ptr<state::AppState> weak,
                                                                  WakeFollowUpHook day_start = {});

}  // namespace tavo_app::orchestrator
