#include "tavo_app/orchestrator/helpers.hpp"

#include <cmath>

#include "tavo_app/snapshot/parts.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::orchestrator {

double reminder_hours(const settings::ReminderSettings& reminder) {
  return reminder.after_hours > 0 ? reminder.after_hours : 4.0;
}

bool replace_if_changed(ReminderTracker& tracker, tavo_core::Instant now, const std::vector<std::string>& running_ids,
                        const settings::ReminderSettings& reminder) {
  if (tracker.running_ids != running_ids) {
    tracker.running_ids = running_ids;
    tracker.since = now;
    tracker.reminded = false;
  }
  if (tracker.running_ids.empty() || tracker.reminded || !reminder.enabled) return false;
  const double threshold = 3600.0 * reminder_hours(reminder);
  const double elapsed = std::trunc(tavo_core::seconds_between(tracker.since, now));
  if (threshold > elapsed) return false;
  tracker.reminded = true;
  return true;
}

std::string path_compare_key(PathCompareMode mode, const std::filesystem::path& path) {
  if (mode == PathCompareMode::exact) return path.native();
  std::string key = tavo_core::unicode::to_lower(snapshot::display_path(path));
  if (mode != PathCompareMode::firmlink) return key;
  constexpr std::string_view kPrefix = "/system/volumes/data";
  if (key.size() < kPrefix.size() || !key.starts_with(kPrefix)) return key;
  if (key.size() == kPrefix.size()) return "/";
  if (key[kPrefix.size()] == '/') return key.substr(kPrefix.size());
  return key;
}

}  // namespace tavo_app::orchestrator
