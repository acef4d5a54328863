#pragma once
// The program's launch arguments, from its own start or handed over by a second start: the
// options it knows and the "tavo://" links among them, and what a link asks of the windows
// (whether the panel shows before the link is acted on). Pure functions; any thread.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tavo_app/ipc/enums.hpp"

namespace tavo_app::orchestrator::windows {

struct LaunchArgs {
  std::vector<std::string> links;  // "tavo://" links, trimmed, in the order given
  bool toggle = false;             // --toggle
  bool hidden = false;             // --hidden, --minimized or --background
  bool stop_all = false;           // --stop-all
  bool new_entry = false;          // --new-entry
  friend bool operator==(const LaunchArgs&, const LaunchArgs&) = default;
};

// What one link is for.
namespace link {
struct Timer { bool operator==(const Timer&) const = default; };
struct Meeting { bool operator==(const Meeting&) const = default; };
struct Client { bool operator==(const Client&) const = default; };
struct Toggle { bool operator==(const Toggle&) const = default; };
struct Open { bool operator==(const Open&) const = default; };
struct TimeEntry {
  std::string id;  // 1 to 160 characters
  bool operator==(const TimeEntry&) const = default;
};
struct Unknown { bool operator==(const Unknown&) const = default; };
}  // namespace link
using LinkTarget = std::variant<link::Timer, link::Meeting, link::Client, link::Toggle, link::Open, link::TimeEntry,
                                link::Unknown>;

inline constexpr std::size_t kMaxTimeEntryIdChars = 160;

// The arguments after the program path, each trimmed; unknown ones are ignored.
LaunchArgs parse_launch_args(const std::vector<std::string>& args);

// The target of a link; anything that cannot be used is Unknown (toggle and open are not
// links on macOS).
LinkTarget link_target(std::string_view link, ipc::HostOs os);

}  // namespace tavo_app::orchestrator::windows
