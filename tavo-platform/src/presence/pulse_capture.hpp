#pragma once

#include <optional>
#include <string>

namespace tavo_platform::presence::pulse {

// Whether a microphone capture stream runs on the sound server (see linux_presence).
bool capture_in_use(const std::optional<std::string>& server);

}  // namespace tavo_platform::presence::pulse
