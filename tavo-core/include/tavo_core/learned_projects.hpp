#pragma once
// Which project the user tracks while an application is in the foreground, the quick-start
// row of projects, and when the forgot-to-start nudge is due or an application stops
// getting nudges. The callers keep and save the bookkeeping.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/instant.hpp"

namespace tavo_core {

// Application -> (project id -> use count); keys in byte order.
using AppProjectAssociations = std::map<std::string, std::map<std::string, std::int64_t>>;
// Application -> number of ignored nudges.
using IgnoreCounts = std::map<std::string, std::int64_t>;
using SuppressedApps = std::set<std::string>;

// The project most used with the application, when it has at least `minimum_count` uses
// and at least `minimum_share` of the application's uses.
std::optional<std::string> suggest_project_for_app(const AppProjectAssociations& associations,
                                                   std::string_view application, double minimum_share,
                                                   std::int64_t minimum_count);

// The associations with one more use of the project under the application.
AppProjectAssociations learn_app_project(const AppProjectAssociations& associations, std::string_view application,
                                         std::string_view project_id);

// Counts one ignored nudge; the application is suppressed once its count reaches the threshold.
void record_ignore(const std::optional<std::string>& application, IgnoreCounts& ignore_counts,
                   SuppressedApps& suppressed, std::int64_t threshold);

struct QuickStart {
  std::vector<std::string> chips;
  std::optional<std::string> suggested;
  bool suggested_is_learned = false;
};

// Tells whether a project identifier names a known project.
using KnownProject = std::function<bool(std::string_view project_id)>;

// The suggested project (the learned one when known, else the most recent known one) and
// up to `limit` further recent projects as chips.
QuickStart quick_start_projects(const std::optional<std::string>& learned, std::span<const std::string> recent,
                                const KnownProject& is_known, const std::optional<std::string>& excluded,
                                std::size_t limit);

struct ForgotToStartContext {
  SuppressedApps suppressed;
  double threshold_seconds = 60;  // the nudge setting's minutes (at least 1) x 60
  std::optional<std::string> current_app;
  Instant now;
  std::optional<Instant> untracked_since;
  std::optional<Instant> last_shown_at;
  std::optional<Instant> snoozed_until;
  std::optional<Instant> muted_until;
  bool within_working_time = true;
};

// Due once per stretch of untracked time that has lasted the threshold, inside working
// time, when neither muted nor snoozed and the application is not suppressed.
bool should_nudge(const ForgotToStartContext& context);

}  // namespace tavo_core
