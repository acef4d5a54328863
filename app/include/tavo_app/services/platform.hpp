#pragma once
// The platform layer's services behind the application's handles: the foreground tracker of
// this process's display, the activity capture over the store's samples, and the sleep/wake
// monitor. Built on the thread that starts the services.

#include <memory>

#include "tavo_app/services/probes.hpp"
#include "tavo_platform/capture/activity_capture.hpp"
#include "tavo_platform/clock.hpp"
#include "tavo_platform/power/power_monitor.hpp"

namespace tavo_app::services {

// The tracker for this process and display; it ignores this process's own windows.
std::shared_ptr<ForegroundTracker> start_foreground_tracker();
std::shared_ptr<ForegroundTracker> adopt_foreground_tracker(
    std::shared_ptr<tavo_platform::foreground::ForegroundTracker> tracker);

// A capture of one sample a minute, with the microphone and window-title probe of this
// session; not started.
std::shared_ptr<ActivityCaptureHandle> make_activity_capture(
    std::shared_ptr<tavo_platform::capture::ActivityStore> store,
    std::shared_ptr<tavo_platform::foreground::ForegroundSource> foreground, std::shared_ptr<IdleBackend> idle,
    std::shared_ptr<tavo_platform::WallClock> wall = tavo_platform::system_wall_clock());

// Starts the monitor with its subscriber; never fails.
std::shared_ptr<PowerWatch> start_power_watch(tavo_platform::power::PowerMonitor::Subscriber subscriber,
                                              tavo_platform::power::PowerMonitor::Options options = {});

}  // namespace tavo_app::services
