#include "tavo_app/snapshot/rows.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "tavo_app/snapshot/lists.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::snapshot {

namespace {

using tavo_core::unicode::to_lower;
using tavo_core::calc::earnings::tally_entry_earnings;

// Sorts by the lower-cased names computed once, stable.
template <class T, class Name>
void sort_by_name(std::vector<T>& items, Name name_of) {
  std::vector<std::string> keys;
  keys.reserve(items.size());
  for (const auto& item : items) {
    const std::optional<std::string>& name = name_of(item);
    keys.push_back(name ? to_lower(*name) : std::string());
  }
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (std::size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

std::int64_t elapsed_minutes(const Instant& start, const Instant& now) {
  const double minutes = std::trunc(tavo_core::seconds_between(start, now) / 60.0);
  if (!(minutes > 0)) return 0;
  if (minutes >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return static_cast<std::int64_t>(minutes);
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return out;
}

}  // namespace

std::vector<TimeEntry> sort_running(std::vector<TimeEntry> running) {
  std::stable_sort(running.begin(), running.end(), [](const TimeEntry& a, const TimeEntry& b) {
    if (!a.start_time) return false;
    if (!b.start_time) return true;
    return *a.start_time < *b.start_time;
  });
  return running;
}

std::vector<ipc::RunningTimer> snapshot_entry_rows(std::span<const TimeEntry> running, const EarningsContext& billing,
                                                   const std::set<std::string>& agent_entry_ids) {
  std::vector<ipc::RunningTimer> rows;
  rows.reserve(running.size());
  for (const TimeEntry& entry : running) {
    if (!entry.start_time) continue;
    const Project* project = billing.project_of(entry);
    const Client* client = billing.client_of(entry);
    if (!client && project && !project->client_id.empty()) client = billing.client_by_id(project->client_id);
    ipc::RunningTimer row;
    row.entry_id = entry.id;
    row.started_at = *entry.start_time;
    row.description = entry.entry_description;
    row.project_id = entry.project_id;
    if (project) row.project_name = project->name;
    if (client) {
      row.client_id = client->id;
      row.client_name = client->name;
      row.client_color = client->color;
    }
    row.billable = entry.billable;
    row.is_agent_session = agent_entry_ids.contains(entry.id);
    row.last_heartbeat = entry.last_heartbeat;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::int64_t tracked_minutes(std::span<const TimeEntry> entries, Instant now) {
  std::int64_t sum = 0;
  for (const TimeEntry& entry : entries) {
    const std::int64_t minutes = entry.is_running && entry.start_time ? elapsed_minutes(*entry.start_time, now)
                                                                      : entry.duration.value_or(0);
    sum = saturating_add(sum, minutes);
  }
  return sum;
}

std::optional<std::string> entry_client_key(const AssociationMap& associations, const TimeEntry& entry) {
  if (entry.project_id) {
    if (auto it = associations.find(to_lower(*entry.project_id)); it != associations.end()) return it->second;
  }
  if (entry.client_id) return to_lower(*entry.client_id);
  return std::nullopt;
}

std::vector<ClientStart> lowercase_lookup_rows(std::span<const Client> active_clients,
                                               const std::unordered_map<std::string, Instant>& latest_by_key) {
  std::vector<ClientStart> rows;
  rows.reserve(active_clients.size());
  for (const Client& client : active_clients) {
    ClientStart row{&client, std::nullopt};
    if (auto it = latest_by_key.find(to_lower(client.id)); it != latest_by_key.end()) row.latest_start = it->second;
    rows.push_back(row);
  }
  return rows;
}

std::vector<ClientStart> panel_client_order(std::vector<ClientStart> rows) {
  sort_by_name(rows, [](const ClientStart& row) -> const std::optional<std::string>& { return row.client->name; });
  std::stable_sort(rows.begin(), rows.end(), [](const ClientStart& a, const ClientStart& b) {
    if (a.latest_start && b.latest_start) return *a.latest_start > *b.latest_start;
    return a.latest_start.has_value() && !b.latest_start.has_value();
  });
  return rows;
}

std::set<std::string> collect_name_set(std::span<const Client> active_clients) {
  std::set<std::string> ids;
  for (const Client& client : active_clients) ids.insert(client.id);
  return ids;
}

bool name_less(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return (a ? to_lower(*a) : std::string()) < (b ? to_lower(*b) : std::string());
}

std::vector<ipc::PanelClient> snapshot_grouped_rows(const PanelGroupInputs& in) {
  // Entries by the client of their project and by their project; running entries by project.
  std::unordered_map<std::string, std::vector<const TimeEntry*>> by_client;
  std::unordered_map<std::string, std::vector<const TimeEntry*>> by_project;
  for (const TimeEntry& entry : in.period_entries) {
    if (!entry.project_id) continue;
    std::string project_key = to_lower(*entry.project_id);
    if (auto it = in.associations->find(project_key); it != in.associations->end()) {
      by_client[it->second].push_back(&entry);
    }
    by_project[std::move(project_key)].push_back(&entry);
  }
  std::unordered_map<std::string, std::vector<std::string>> running_by_project;
  std::set<std::string> running_clients;
  for (const TimeEntry& entry : in.running_sorted) {
    if (entry.project_id) running_by_project[to_lower(*entry.project_id)].push_back(entry.id);
    if (auto key = entry_client_key(*in.associations, entry)) running_clients.insert(std::move(*key));
  }
  std::unordered_map<std::string, std::vector<Project>> projects_by_client;
  for (const Project& project : in.active_projects) {
    if (project.client_id.empty()) continue;
    projects_by_client[to_lower(project.client_id)].push_back(project);
  }

  static const std::vector<const TimeEntry*> kNoEntries;
  auto entries_of = [](const auto& map, const std::string& key) -> const std::vector<const TimeEntry*>& {
    auto it = map.find(key);
    return it == map.end() ? kNoEntries : it->second;
  };

  std::vector<ipc::PanelClient> rows;
  rows.reserve(in.ordered_clients.size());
  for (const ClientStart& start : in.ordered_clients) {
    const Client& client = *start.client;
    if (!in.active_client_ids->contains(client.id)) continue;
    const std::string key = to_lower(client.id);
    ipc::PanelClient row;
    row.id = client.id;
    row.name = client.name.value_or("");
    row.color = client.color;
    row.currency_code = client.currency_code && !client.currency_code->empty() ? *client.currency_code
                                                                               : in.billing->default_currency();
    row.totals = tally_entry_earnings(entries_of(by_client, key), *in.billing, in.now, row.currency_code);
    std::vector<Project> projects;
    if (auto it = projects_by_client.find(key); it != projects_by_client.end()) projects = it->second;
    sort_by_name(projects, [](const Project& p) -> const std::optional<std::string>& { return p.name; });
    row.projects = orchestrator::lists::grouped_name_rows(projects, client.id, row.currency_code, by_project,
                                                          running_by_project, *in.billing, in.now);
    row.has_running_timer = running_clients.contains(key);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tavo_app::snapshot
