#pragma once
// Helpers of the background workers and start-up checks: when a long-running timer deserves
// its reminder, and the key by which folder paths are compared.

#include <filesystem>
#include <string>
#include <vector>

#include "tavo_app/settings/sections.hpp"
#include "tavo_core/instant.hpp"

namespace tavo_app::orchestrator {

// The reminder worker's memory of the running entries.
struct ReminderTracker {
  std::vector<std::string> running_ids;  // as last seen, in the store's order
  tavo_core::Instant since;              // when that list last changed
  bool reminded = false;
};

// The hours a reminder waits for: `afterHours` when positive, else 4.
double reminder_hours(const ::tavo_app::settings::ReminderSettings& reminder);

// Due once per unchanged, non-empty list of running entries after `afterHours` (4 when not
// positive); a changed list (order counts) starts the wait again.
bool replace_if_changed(ReminderTracker& tracker, tavo_core::Instant now, const std::vector<std::string>& running_ids,
                        const ::tavo_app::settings::ReminderSettings& reminder);

enum class PathCompareMode { exact = 0, case_insensitive = 1, firmlink = 2 };

// Exact: the path's bytes. Case-insensitive: lower-cased text (U+FFFD for bad bytes).
// Firmlink: as case-insensitive, with a leading "/system/volumes/data" component removed.
std::string path_compare_key(PathCompareMode mode, const std::filesystem::path& path);

}  // namespace tavo_app::orchestrator
