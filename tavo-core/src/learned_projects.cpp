#include "tavo_core/learned_projects.hpp"

#include <algorithm>

#include "tavo_core/time.hpp"

namespace tavo_core {

std::optional<std::string> suggest_project_for_app(const AppProjectAssociations& associations,
                                                   std::string_view application, double minimum_share,
                                                   std::int64_t minimum_count) {
  const auto app = associations.find(std::string(application));
  if (app == associations.end() || app->second.empty()) return std::nullopt;

  std::int64_t total = 0;
  const std::pair<const std::string, std::int64_t>* best = nullptr;
  for (const auto& project : app->second) {
    total += project.second;
    // The map is in byte order, so the first of equal counts stays best.
    if (!best || project.second > best->second) best = &project;
  }
  if (total <= 0) return std::nullopt;
  if (best->second < minimum_count) return std::nullopt;
  if (static_cast<double>(best->second) / static_cast<double>(total) < minimum_share) return std::nullopt;
  return best->first;
}

AppProjectAssociations learn_app_project(const AppProjectAssociations& associations, std::string_view application,
                                         std::string_view project_id) {
  AppProjectAssociations learned = associations;
  ++learned[std::string(application)][std::string(project_id)];
  return learned;
}

void record_ignore(const std::optional<std::string>& application, IgnoreCounts& ignore_counts,
                   SuppressedApps& suppressed, std::int64_t threshold) {
  if (!application) return;
  const std::int64_t count = ++ignore_counts[*application];
  if (count >= threshold) suppressed.insert(*application);
}

QuickStart quick_start_projects(const std::optional<std::string>& learned, std::span<const std::string> recent,
                                const KnownProject& is_known, const std::optional<std::string>& excluded,
                                std::size_t limit) {
  const std::optional<std::string> learned_kept = learned && learned != excluded ? learned : std::nullopt;
  std::vector<std::string_view> candidates;
  for (const auto& id : recent) {
    if (id != excluded) candidates.push_back(id);
  }

  QuickStart result;
  if (learned_kept && is_known(*learned_kept)) {
    result.suggested = learned_kept;
    result.suggested_is_learned = true;
  } else {
    auto first_known = std::find_if(candidates.begin(), candidates.end(), [&](std::string_view id) { return is_known(id); });
    if (first_known != candidates.end()) result.suggested = std::string(*first_known);
  }

  for (std::string_view id : candidates) {
    if (result.chips.size() >= limit) break;
    if (!is_known(id) || id == excluded || id == result.suggested) continue;
    result.chips.emplace_back(id);
  }
  return result;
}

bool should_nudge(const ForgotToStartContext& c) {
  if (!c.untracked_since) return false;
  if (seconds_between(*c.untracked_since, c.now) < c.threshold_seconds) return false;
  if (!c.within_working_time) return false;
  if (c.muted_until && *c.muted_until > c.now) return false;
  if (c.snoozed_until && *c.snoozed_until > c.now) return false;
  if (c.last_shown_at && !(*c.last_shown_at < *c.untracked_since)) return false;
  if (c.current_app && c.suppressed.contains(*c.current_app)) return false;
  return true;
}

}  // namespace tavo_core
