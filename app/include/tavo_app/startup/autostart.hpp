#pragma once
// Launch at login as the application sees it: the shell's XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<name>.desktop, which starts the program with "--background"),
// read and switched through a small facility so that tests can stand in for it.
//
// Threads: any thread but the GTK main thread (the entry is a file).

#include <memory>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"

namespace tavo_shell::autostart {
class Autostart;
}

namespace tavo_app::surface {

inline constexpr std::string_view kAutostartLogTarget = "tavo_app::surface";

// The shell's launch-at-login facility: enable, disable, is-enabled.
class AutostartFacility {
 public:
  virtual ~AutostartFacility() = default;
  virtual tavo_core::Result<void, std::string> enable() = 0;
  virtual tavo_core::Result<void, std::string> disable() = 0;
  virtual tavo_core::Result<bool, std::string> is_enabled() const = 0;
};

// The facility over the shell's autostart entry.
std::shared_ptr<AutostartFacility> shell_autostart(std::shared_ptr<const tavo_shell::autostart::Autostart> entry);

// False in a test build and without a facility; otherwise the facility's answer, a failed
// query counting as false.
bool autostart_enabled(const AutostartFacility* facility);

// False, touching nothing, in a test build or without a facility. Otherwise enables or
// disables the entry (a failure logged as "launch at login ({requested}): {error}") and
// returns the state read back as autostart_enabled reads it.
bool set_autostart(AutostartFacility* facility, bool enabled);

}  // namespace tavo_app::surface
