#pragma once
// The launch-at-login entry's quoting repair, run at every start and after launch at login
// was switched on: an XDG autostart entry whose Exec line starts with the program's path
// unquoted (which breaks at a space in the path) gets the path in double quotes; the rest of
// the line stays as it was. The user's entry ($XDG_CONFIG_HOME/autostart) is looked at
// first, then the system's ($XDG_CONFIG_DIRS/autostart). Every outcome is only logged.
//
// Threads: any thread but the GTK main thread (file work).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo_app::services::autostart {

inline constexpr std::string_view kLogTarget = "tavo_app::services::autostart::xdg";

// Where an entry named <package>.desktop may sit, with the name the log gives the place.
struct EntryLocation {
  std::string place;  // "user" or "system"
  std::filesystem::path file;
};
// The user's entry, then one per folder of XDG_CONFIG_DIRS (/etc/xdg when unset).
std::vector<EntryLocation> entry_locations(std::string_view package_name);

struct RepairOutcome {
  enum class Kind { nothing, repaired, failed } kind = Kind::nothing;
  std::string error;  // failed: "read: {errno}" or "write: {errno}"
};

// The Exec value with the executable quoted when it needs the repair; none when it does not
// (the path is empty, the value already begins with a double quote, or it neither equals the
// path nor begins with the path and a space). Leading and trailing white space is dropped.
std::optional<std::string> quoted_exec(std::string_view exec, std::string_view executable);

// Repairs one entry file; a missing file, or one without an Exec line in its
// [Desktop Entry] group, is nothing to do.
RepairOutcome repair_entry(const std::filesystem::path& file, std::string_view executable);

// Repairs each location in order and logs "autostart: quoted the {place} Run entry" (info)
// or "autostart: {place} Run entry not quoted: {error}" (debug).
void repair_run_entry_quoting(std::string_view executable, const std::vector<EntryLocation>& locations);
// The same for the running program's path (the AppImage when it runs from one); nothing when
// that path cannot be had.
void repair_run_entry_quoting(std::string_view package_name);

}  // namespace tavo_app::services::autostart
