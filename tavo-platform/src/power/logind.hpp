#pragma once
// logind's PrepareForSleep signal as the system's suspend and resume notice.

#include <memory>
#include <optional>
#include <string>

#include "power/core.hpp"
#include "tavo_core/result.hpp"
#include "tavo_platform/message_loop.hpp"
#include "tavo_platform/platform_error.hpp"

namespace tavo_platform::power::logind {

// Starts the thread `tavo-power-bus`, which listens on the system bus (or the bus at the
// address) for org.freedesktop.login1.Manager.PrepareForSleep from logind and enters the core:
// true announces a suspend, false a resume. Fails when the bus cannot be reached, logind is
// not on it, or the thread cannot be spawned.
tavo_core::Result<MessageLoopThread, PlatformError> start_notifications(std::shared_ptr<Core> core,
                                                                        std::optional<std::string> bus_address);

}  // namespace tavo_platform::power::logind
