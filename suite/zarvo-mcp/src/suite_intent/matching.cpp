#include "suite_intent/matching.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "suite_intent/dates.hpp"
#include "suite_intent/facts.hpp"
#include "tavo_core/unicode.hpp"

namespace zarvo_mcp::suite_intent {
namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string project_label(const ProjectChoice& project) {
  return project.client ? project.title + " \u00b7 " + *project.client : project.title;
}

}  // namespace

std::vector<std::size_t> match_names(std::string_view text, const std::vector<std::string>& names) {
  const std::string q = tavo_core::unicode::to_lower(tavo_core::unicode::trim(text));
  if (q.empty()) return {};
  std::vector<std::string> lowered;
  lowered.reserve(names.size());
  for (const auto& name : names) lowered.push_back(tavo_core::unicode::to_lower(name));
  for (int tier = 0; tier < 3; ++tier) {
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; i < lowered.size(); ++i) {
      const auto& name = lowered[i];
      const bool hit = tier == 0 ? name == q : tier == 1 ? name.starts_with(q) : name.find(q) != std::string::npos;
      if (hit) hits.push_back(i);
    }
    if (!hits.empty()) return hits;
  }
  return {};
}

std::vector<FactOption> project_options(const std::vector<std::size_t>& indexes, const std::vector<ProjectChoice>& projects,
                                        std::string_view key) {
  std::vector<FactOption> options;
  for (const auto i : indexes)
    options.push_back({key == "projectId" ? projects[i].engagement_id : projects[i].title, project_label(projects[i])});
  return options;
}

std::vector<FactOption> client_options(const std::vector<std::size_t>& indexes, const std::vector<std::string>& clients) {
  std::vector<FactOption> options;
  for (const auto i : indexes) options.push_back({clients[i], clients[i]});
  return options;
}

bool resolve_project(Completion& work, std::string_view key, const IntentContext& context) {
  const std::string name(key);
  const auto& projects = context.projects;
  std::vector<std::size_t> matches;
  std::optional<std::string> note;
  bool chosen_for_the_user = false;
  const auto value = work.params.find(name);
  if (value != work.params.end() && value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    const auto by_id = std::find_if(projects.begin(), projects.end(),
                                    [&](const ProjectChoice& p) { return equal_ignoring_ascii_case(p.engagement_id, text); });
    if (by_id != projects.end()) {
      matches.push_back(static_cast<std::size_t>(by_id - projects.begin()));
    } else {
      std::vector<std::string> titles;
      for (const auto& p : projects) titles.push_back(p.title);
      matches = match_names(text, titles);
      if (matches.empty()) {
        const auto clients = match_names(text, context.clients);
        if (clients.empty()) return false;
        const auto& client = context.clients[clients.front()];
        for (std::size_t i = 0; i < projects.size(); ++i)
          if (projects[i].client == client) matches.push_back(i);
        if (matches.empty()) return false;
        if (matches.size() > 1)
          note = context.language == "de" ? fmt::format("{} Projekte bei {}", matches.size(), client)
                                          : fmt::format("{} projects at {}", matches.size(), client);
      }
    }
  } else {
    if (!lists_name(work.required, key)) return true;
    if (projects.empty()) return false;
    for (std::size_t i = 0; i < projects.size(); ++i) matches.push_back(i);
    chosen_for_the_user = true;
  }
  const auto& first = projects[matches.front()];
  work.params[name] = key == "projectId" ? first.engagement_id : first.title;
  if (matches.size() == 1) {
    push_fact(work.facts, context.language, key, project_label(first), chosen_for_the_user || lists_name(work.assumed, key));
    return true;
  }
  FactChoice choice{project_options(matches, projects, key), work.params[name].get<std::string>(), note};
  push_fact(work.facts, context.language, key, project_label(first), true, std::move(choice));
  return true;
}

bool resolve_client(Completion& work, const IntentContext& context) {
  const auto value = work.params.find("clientName");
  if (value == work.params.end() || !value->is_string()) return true;
  const auto matches = match_names(value->get_ref<const std::string&>(), context.clients);
  if (matches.empty()) return false;
  const auto& first = context.clients[matches.front()];
  work.params["clientName"] = first;
  if (matches.size() == 1) {
    push_fact(work.facts, context.language, "clientName", first, lists_name(work.assumed, "clientName"));
    return true;
  }
  push_fact(work.facts, context.language, "clientName", first, true,
            FactChoice{client_options(matches, context.clients), first, std::nullopt});
  return true;
}

}  // namespace zarvo_mcp::suite_intent
