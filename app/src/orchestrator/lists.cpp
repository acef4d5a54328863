#include "tavo_app/orchestrator/lists.hpp"

#include <algorithm>

#include "tavo_app/state/deferred_idle.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::orchestrator::lists {

void idle_exempt_ids(const std::vector<tavo_core::TimeEntry>& running,
                     const std::map<std::string, RememberedCandidate>& remembered, std::set<std::string>& exempt) {
  for (const auto& entry : running) {
    if (remembered.empty()) {
      exempt.insert(entry.id);
      continue;
    }
    auto it = remembered.find(entry.id);
    const bool unchanged =
        it != remembered.end() && it->second.start_time == entry.start_time && it->second.updated_at == entry.updated_at;
    if (!unchanged) exempt.insert(entry.id);
  }
}

std::vector<std::optional<std::string>> running_project_names(const std::vector<tavo_core::TimeEntry>& running,
                                                              const tavo_storage::Store& store) {
  std::vector<std::optional<std::string>> names;
  names.reserve(running.size());
  for (const auto& entry : running) {
    std::optional<std::string> name;
    if (entry.project_id) {
      if (auto project = store.get_project(*entry.project_id); project && *project) name = (*project)->name;
    }
    names.push_back(std::move(name));
  }
  return names;
}

std::vector<ProjectLabelRow> project_label_rows(const std::vector<tavo_core::Project>& projects,
                                                const std::vector<tavo_core::Client>& clients) {
  std::vector<ProjectLabelRow> rows;
  rows.reserve(projects.size());
  for (const auto& project : projects) {
    std::string client_name;
    if (!project.client_id.empty()) {
      auto it = std::find_if(clients.begin(), clients.end(), [&](const tavo_core::Client& c) {
        return state::equals_ignore_ascii_case(c.id, project.client_id);
      });
      if (it != clients.end()) client_name = it->name.value_or("");
    }
    rows.push_back({project.id, project.name.value_or(""), std::move(client_name)});
  }
  return rows;
}

std::vector<LatestStartRow> lowercase_lookup_rows(const std::vector<tavo_core::Client>& clients,
                                                  const std::unordered_map<std::string, Instant>& latest_by_client) {
  std::vector<LatestStartRow> rows;
  rows.reserve(clients.size());
  for (const auto& client : clients) {
    std::optional<Instant> latest;
    if (auto it = latest_by_client.find(tavo_core::unicode::to_lower(client.id)); it != latest_by_client.end()) {
      latest = it->second;
    }
    rows.push_back({client.id, client.name.value_or(""), latest});
  }
  return rows;
}

std::unordered_map<std::string, std::string> lowercase_association_map(const std::vector<tavo_core::Project>& projects) {
  std::unordered_map<std::string, std::string> map;
  map.reserve(projects.size());
  for (const auto& project : projects) {
    if (project.client_id.empty()) continue;
    map.insert_or_assign(tavo_core::unicode::to_lower(project.id), tavo_core::unicode::to_lower(project.client_id));
  }
  return map;
}

std::unordered_map<std::string, tavo_core::Client> clients_by_id(const std::vector<tavo_core::Client>& clients) {
  std::unordered_map<std::string, tavo_core::Client> map;
  map.reserve(clients.size());
  for (const auto& client : clients) map.insert_or_assign(client.id, client);
  return map;
}

void usable_project_ids(const std::vector<std::string>& project_ids, const EarningsContext& lookup,
                        std::set<std::string>& usable) {
  for (const auto& id : project_ids) {
    const auto* project = lookup.project_by_id(id);
    if (!project || !project->is_active || project->client_id.empty()) continue;
    const auto* client = lookup.client_by_id(project->client_id);
    if (!client || !client->is_active) continue;
    usable.insert(id);
  }
}

std::vector<std::filesystem::path> join_own_folders(const std::filesystem::path& home, Platform platform) {
  std::vector<std::filesystem::path> folders;
  switch (platform) {
    case Platform::linux_platform:
      for (const char* rel : {".local/share/tavo", ".config/tavo", ".local/share/zarvo"}) folders.push_back(home / rel);
      break;
    case Platform::macos:
      for (const char* rel : {"Library/Application Support/tavo", "Library/Application Support/app.quabil.tavo",
                              "Library/Containers/app.quabil.tavo"}) {
        folders.push_back(home / rel);
      }
      break;
    case Platform::windows:
      break;
  }
  return folders;
}

}  // namespace tavo_app::orchestrator::lists
