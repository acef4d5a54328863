#pragma once
// The thread `tavo-foreground`: follows _NET_ACTIVE_WINDOW on the X server, records a sample
// for each newly active window and tells the listeners of the window in front when another
// window came to the front or the one in front changed its _NET_WM_STATE, frame or size.

#include <cstdint>
#include <memory>
#include <string>

#include "foreground/state.hpp"
#include "tavo_core/result.hpp"
#include "tavo_platform/message_loop.hpp"
#include "tavo_platform/platform_error.hpp"

namespace tavo_platform::foreground::x11_watch {

struct StartFailure {
  UnavailableReason reason;
  PlatformError error;
};

// Connects to the display, checks that the window manager keeps _NET_ACTIVE_WINDOW, records
// the window in front now, then follows its changes until stopped. When the display goes away
// the listeners hear that the watch ended.
tavo_core::Result<MessageLoopThread, StartFailure> start(std::shared_ptr<TrackerState> state, std::uint32_t own_pid,
                                                         std::string display);

}  // namespace tavo_platform::foreground::x11_watch
