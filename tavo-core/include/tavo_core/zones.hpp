#pragma once
// Time zones by IANA name, each read from the system's zoneinfo folder when it is first asked
// for. The date library's own lookup builds its whole zone list first, which checks every file
// of the folder (hundreds) before the first answer; a program that needs one zone loads one.

#include <string_view>

namespace date {
class time_zone;
}

namespace tavo_core::zones {

// The zone of that name ("Europe/Berlin", "UTC"), or null when the name is not a zone file of
// the zoneinfo folder (unknown, malformed, or a path that leaves the folder). The zone lives as
// long as the process; the same name gives the same zone. Any thread.
const date::time_zone* find(std::string_view name);

}  // namespace tavo_core::zones
