#include "tavo_app/snapshot/suggestions.hpp"

#include <unordered_map>

#include "tavo_core/learned_projects.hpp"
#include "tavo_core/time.hpp"

namespace tavo_app::snapshot {

namespace {

constexpr double kMinimumShare = 0.6;
constexpr std::int64_t kMinimumCount = 2;
constexpr std::size_t kChipLimit = 3;

struct ChipCatalogue {
  std::unordered_map<std::string_view, const tavo_core::Client*> clients;
  std::unordered_map<std::string_view, const tavo_core::Project*> projects;

  // The project and its client when both exist and are active.
  std::optional<std::pair<const tavo_core::Project*, const tavo_core::Client*>> startable(std::string_view id) const {
    auto p = projects.find(id);
    if (p == projects.end() || !p->second->is_active) return std::nullopt;
    auto c = clients.find(p->second->client_id);
    if (c == clients.end() || !c->second->is_active) return std::nullopt;
    return std::pair{p->second, c->second};
  }

  std::optional<ipc::SuggestionChip> chip(std::string_view id) const {
    auto found = startable(id);
    if (!found) return std::nullopt;
    const auto [project, client] = *found;
    return ipc::SuggestionChip{project->id, project->name.value_or(""), client->id, client->name.value_or(""),
                               client->color};
  }
};

}  // namespace

Suggestions suggestions(const settings::AppSettings& settings, const state::PersistedRuntime& runtime,
                        std::span<const tavo_core::Client> clients, std::span<const tavo_core::Project> projects,
                        const std::optional<std::string>& left_out, const std::optional<ForegroundIdentity>& foreground,
                        const std::optional<tavo_core::Instant>& untracked_since, bool suppress_untracked,
                        tavo_core::Instant now) {
  std::optional<std::string> learned;
  if (settings.nudge.learn_app_projects && foreground) {
    learned = tavo_core::suggest_project_for_app(runtime.app_project_associations, foreground->id, kMinimumShare,
                                                 kMinimumCount);
  }
  ChipCatalogue catalogue;
  for (const auto& client : clients) catalogue.clients.emplace(client.id, &client);
  for (const auto& project : projects) catalogue.projects.emplace(project.id, &project);

  const auto quick = tavo_core::quick_start_projects(
      learned, runtime.recent_project_ids,
      [&](std::string_view id) { return catalogue.startable(id).has_value(); }, left_out, kChipLimit);

  Suggestions out;
  if (quick.suggested) {
    if (auto fields = catalogue.chip(*quick.suggested)) {
      ipc::MenuSuggestion suggestion{fields->project_id, fields->project_name, fields->client_id,
                                     fields->client_name, fields->client_color, {}};
      if (quick.suggested_is_learned && foreground) {
        suggestion.reason.kind = ipc::SuggestionReasonKind::app;
        suggestion.reason.app_name = foreground->display_name;
        suggestion.reason.app_key = foreground->id;
        suggestion.reason.untracked_minutes = tavo_core::untracked_minutes(untracked_since, suppress_untracked, now);
      }
      out.suggestion = std::move(suggestion);
    }
  }
  for (const auto& id : quick.chips) {
    if (out.chips.size() == kChipLimit) break;
    if (auto chip = catalogue.chip(id)) out.chips.push_back(std::move(*chip));
  }
  return out;
}

}  // namespace tavo_app::snapshot
