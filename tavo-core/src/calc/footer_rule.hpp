#pragma once
// The daylight-saving rule of a zone beyond its listed transitions. A TZif file lists its
// transitions only up to 2037 and ends with a POSIX TZ string ("CET-1CEST,M3.5.0,M10.5.0/3")
// that rules every later instant; the date library's reader of the OS database ignores it.

#include <date/tz.h>

#include <optional>
#include <string>
#include <string_view>

namespace tavo_core::calc::footer_rule {

// The POSIX TZ string of a TZif file's footer: the text between the last two line feeds of a
// version 2 or later file; nothing when there is none or it is empty.
std::optional<std::string> footer_of(std::string_view tzif);

// Whether a range of the zone's listed data is the open-ended one after its last transition.
bool is_after_last_transition(const date::sys_info& info);

// The zone at an instant, or a wall-clock reading, by the footer rule of its file in the OS tz
// database (read once per zone and kept for the process); nothing when the file has no rule
// the reader can follow.
std::optional<date::sys_info> info_by_rule(const date::time_zone& zone, date::sys_seconds at);
std::optional<date::local_info> info_by_rule(const date::time_zone& zone, date::local_seconds at);

}  // namespace tavo_core::calc::footer_rule
