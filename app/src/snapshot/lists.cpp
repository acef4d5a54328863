#include "tavo_app/snapshot/lists.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "tavo_app/services/billing.hpp"
#include "tavo_app/persisted/deferred_idle.hpp"
#include "tavo_app/surface/text.hpp"
#include "tavo_core/calc/status_title.hpp"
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

std::unordered_map<std::string, std::string> lowercase_association_map(std::span<const tavo_core::Project> projects) {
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

namespace {

// "HH:MM" of whole minutes; a negative count shows as 00:00.
std::string clock_of_minutes(std::int64_t minutes) {
  if (minutes < 0) minutes = 0;
  return fmt::format("{:02}:{:02}", minutes / 60, minutes % 60);
}

std::optional<tavo_core::calc::calendar::LocalDateTime> local_of(const tavo_core::calc::calendar::Calendar& zone,
                                                                 const std::optional<Instant>& instant) {
  if (!instant) return std::nullopt;
  return tavo_core::calc::calendar::to_local(zone, *instant);
}

}  // namespace

std::vector<ipc::MiniTimerRow> mini_timer_rows(std::span<const ipc::RunningTimer> timers, std::string_view language,
                                               Instant now) {
  namespace st = tavo_core::calc::status_title;
  std::vector<ipc::MiniTimerRow> rows;
  rows.reserve(timers.size());
  for (const auto& timer : timers) {
    ipc::MiniTimerRow row;
    row.entry_id = timer.entry_id;
    row.task = surface::timer_display_label(timer, language);
    row.time = st::elapsed_text(timer.started_at, now);
    const auto colors = surface::timer_dot_colors(std::span<const ipc::RunningTimer>(&timer, 1));
    if (!colors.empty()) row.color = st::color_text(colors.front());
    row.stop_label = surface::text::localized_format(language, "miniTimer.stop", {row.task});
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<surface::TrayCheckItem> tray_project_rows(std::span<const ipc::PanelProject> projects, Instant now) {
  std::vector<surface::TrayCheckItem> items;
  items.reserve(projects.size());
  for (const auto& project : projects) {
    const bool running = !project.running_entry_ids.empty();
    items.push_back({"m:" + project.id,
                     project.name + "  " + clock_of_minutes(surface::running_minutes_total(project.totals, now)), running,
                     !running});
  }
  return items;
}

std::vector<surface::TrayPlainItem> tray_start_rows(std::span<const surface::OfferedProject> projects,
                                                    std::string_view language) {
  std::vector<surface::TrayPlainItem> items;
  items.reserve(projects.size());
  for (const auto& project : projects) {
    items.push_back({"p:" + project.project_id,
                     surface::text::localized_format(language, "tray.start", {project.project_name, project.client_name}),
                     true});
  }
  return items;
}

std::vector<surface::MonitorRect> collect_monitor_rects(std::span<const surface::ShellMonitor> monitors) {
  std::vector<surface::MonitorRect> rects;
  rects.reserve(monitors.size());
  for (const auto& m : monitors) {
    rects.push_back({m.name, static_cast<double>(m.x), static_cast<double>(m.y), static_cast<double>(m.width),
                     static_cast<double>(m.height), static_cast<double>(m.work_x), static_cast<double>(m.work_y),
                     static_cast<double>(m.work_width), static_cast<double>(m.work_height), m.scale});
  }
  return rects;
}

std::vector<ipc::EntryView> map_entry_rows(std::span<const tavo_core::TimeEntry> entries, const EarningsContext& lookup,
                                           Instant now, const std::set<std::string>& ignored_ids,
                                           const services::data::DraftInvoiceMap& invoiced,
                                           const services::data::EntryRowMaker& rows) {
  std::vector<ipc::EntryView> out;
  out.reserve(entries.size());
  for (const auto& entry : entries) {
    // Only an entry nobody assigned can stay ignored.
    const bool ignored = !entry.project_id && ignored_ids.contains(tavo_core::unicode::to_lower(entry.id));
    out.push_back(rows.entry_row_from_entry(entry, lookup, now, ignored, invoiced));
  }
  return out;
}

std::vector<tavo_reports::csv::ExportRow> export_rows(std::span<const tavo_core::TimeEntry> entries,
                                                      const EarningsContext& lookup,
                                                      const tavo_core::calc::calendar::Calendar& report_zone,
                                                      Instant now) {
  std::vector<tavo_reports::csv::ExportRow> rows;
  rows.reserve(entries.size());
  for (const auto& entry : entries) {
    const tavo_core::Client* client = lookup.client_of(entry);
    const tavo_core::Project* project = lookup.project_of(entry);
    tavo_reports::csv::ExportRow row;
    row.start = local_of(report_zone, entry.start_time);
    row.end = local_of(report_zone, entry.end_time);
    if (client) row.client_name = client->name;
    if (project) row.project_name = project->name;
    row.description = entry.entry_description;
    row.notes = entry.notes;
    row.currency = lookup.entry_currency(entry);
    row.raw_minutes = lookup.entry_minutes(entry, now);
    row.billed_minutes = services::billable_minutes(lookup, entry, now);
    row.hourly_rate = lookup.entry_rate(entry);
    row.earnings = services::entry_earnings(lookup, entry, now, true);
    row.billable = entry.billable;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<tavo_core::calc::day_timeline::TimelineBlock> keyed_lookup_rows(
    std::span<const tavo_core::calc::day_timeline::TimelineBlock> items,
    const std::unordered_map<std::string, tavo_core::TimeEntry>& entries_by_id, const EarningsContext& lookup) {
  std::vector<tavo_core::calc::day_timeline::TimelineBlock> blocks;
  blocks.reserve(items.size());
  for (const auto& item : items) {
    tavo_core::calc::day_timeline::TimelineBlock block = item;
    block.description.reset();
    block.notes.reset();
    block.project_id.reset();
    block.project_name.reset();
    block.client_name.reset();
    block.color.reset();
    if (auto it = entries_by_id.find(item.entry_id); it != entries_by_id.end()) {
      fill_block_texts(block, it->second, lookup);
    }
    blocks.push_back(std::move(block));
  }
  return blocks;
}

std::vector<ipc::PanelProject> grouped_name_rows(
    std::span<const tavo_core::Project> projects, const std::string& client_id, const std::string& currency_code,
    const std::unordered_map<std::string, std::vector<const tavo_core::TimeEntry*>>& entries_by_project,
    const std::unordered_map<std::string, std::vector<std::string>>& running_ids_by_project,
    const EarningsContext& lookup, Instant now) {
  std::vector<ipc::PanelProject> rows;
  rows.reserve(projects.size());
  for (const auto& project : projects) {
    const std::string key = tavo_core::unicode::to_lower(project.id);
    ipc::PanelProject row;
    row.id = project.id;
    row.client_id = client_id;
    row.name = project.name.value_or("");
    std::span<const tavo_core::TimeEntry* const> entries;
    if (auto it = entries_by_project.find(key); it != entries_by_project.end()) entries = it->second;
    row.totals = tavo_core::calc::earnings::tally_entry_earnings(entries, lookup, now, currency_code);
    if (auto it = running_ids_by_project.find(key); it != running_ids_by_project.end()) {
      row.running_entry_ids = it->second;
    }
    rows.push_back(std::move(row));
  }
  return rows;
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

void fill_block_texts(tavo_core::calc::day_timeline::TimelineBlock& block, const tavo_core::TimeEntry& entry,
                      const tavo_core::calc::earnings::EarningsContext& billing) {
  block.description = entry.entry_description;
  block.notes = entry.notes;
  block.project_id = entry.project_id;
  const tavo_core::Project* project = billing.project_of(entry);
  if (project) block.project_name = project->name;
  const tavo_core::Client* client = billing.client_of(entry);
  if (!client && project && !project->client_id.empty()) client = billing.client_by_id(project->client_id);
  if (client) {
    block.client_name = client->name;
    block.color = client->color;
  }
}

}  // namespace tavo_app::orchestrator::lists
