#include <algorithm>
#include <unordered_map>

#include "tavo_app/snapshot/lists.hpp"
#include "tavo_app/snapshot/builder.hpp"
#include "tavo_app/snapshot/rows.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/report_periods.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::snapshot {

namespace {

namespace rp = tavo_core::calc::report_periods;
using tavo_core::TimeEntry;

rp::DateRange period_range(const PanelPeriod& period, const tavo_core::calc::calendar::Calendar& calendar,
                           tavo_core::Instant now) {
  if (period.preset == rp::Period::custom && period.custom_start) {
    rp::ReportQuery query;
    query.period = rp::Period::custom;
    query.custom_start = period.custom_start;
    query.custom_end = period.custom_end;
    return rp::date_range(query, calendar, now);
  }
  return rp::start_date(period.preset, calendar, now);
}

std::vector<TimeEntry> period_entries(const tavo_storage::Store& store, const rp::DateRange& range,
                                      const PanelStageInputs& in) {
  if (range.start && range.end) {
    auto entries = store.entries_between(*range.start, *range.end);
    if (entries) return std::move(*entries);
    report_load_error(*in.load_error, in.language, entries.error());
    return {};
  }
  auto all = store.list_entries();
  if (!all) {
    report_load_error(*in.load_error, in.language, all.error());
    return {};
  }
  std::erase_if(*all, [&](const TimeEntry& entry) {
    if (!entry.start_time) return true;
    if (range.start && *entry.start_time < *range.start) return true;
    return range.end && !(*entry.start_time < *range.end);
  });
  return std::move(*all);
}

struct Computed {
  PanelStage stage;
  bool complete = true;  // no store read of this build and no timeline failed
};

Computed compute(const SnapshotSources& sources, const PanelStageInputs& in, const rp::DateRange& range) {
  Computed out;
  const std::vector<TimeEntry> entries = period_entries(sources.store(), range, in);

  std::vector<tavo_core::Client> active_clients;
  for (const auto& client : in.clients) {
    if (client.is_active) active_clients.push_back(client);
  }
  std::vector<tavo_core::Project> active_projects;
  for (const auto& project : in.projects) {
    if (project.is_active) active_projects.push_back(project);
  }
  const AssociationMap associations = orchestrator::lists::lowercase_association_map(in.projects);

  std::unordered_map<std::string, tavo_core::Instant> latest;
  for (const TimeEntry& entry : entries) {
    if (!entry.start_time) continue;
    auto key = entry_client_key(associations, entry);
    if (!key) continue;
    auto [it, inserted] = latest.emplace(std::move(*key), *entry.start_time);
    if (!inserted && it->second < *entry.start_time) it->second = *entry.start_time;
  }
  const std::vector<ClientStart> ordered = panel_client_order(lowercase_lookup_rows(active_clients, latest));
  const std::set<std::string> active_ids = collect_name_set(active_clients);

  ipc::PanelData& panel = out.stage.panel;
  panel.clients = snapshot_grouped_rows(PanelGroupInputs{ordered, &active_ids, entries, in.running_sorted,
                                                         active_projects, &associations, in.billing, in.now});
  for (std::size_t i = 0; i < panel.clients.size() && i < 2; ++i) {
    panel.default_expanded_client_ids.push_back(panel.clients[i].id);
  }
  panel.totals = tavo_core::calc::earnings::tally_entry_earnings_by_value(entries, *in.billing, in.now,
                                                                         in.billing->default_currency());
  panel.clients_error = *in.load_error;
  out.complete = !in.load_error->has_value();

  auto timeline = sources.load_day_timeline(in.calendar, *in.billing, 0, in.now);
  if (timeline) {
    out.stage.timeline = std::move(*timeline);
  } else {
    tavo_core::log::warn(kLogTarget, "snapshot timeline: {}", timeline.error().message());
    out.stage.timeline = empty_day_timeline();
    out.complete = false;
  }
  return out;
}

}  // namespace

PanelStage panel_and_timeline(const SnapshotSources& sources, const PanelStageInputs& in) {
  const PanelPeriod period = sources.panel_period().value_or(PanelPeriod{});
  const rp::DateRange range = period_range(period, in.calendar, in.now);
  const PanelCacheKey key{period, in.data_revision,
                          tavo_core::calc::calendar::to_local(in.calendar, in.now).date};

  std::optional<PanelStage> stage;
  if (!sources.panel_visible()) {
    if (auto hit = sources.panel_cache().lookup(key)) stage = PanelStage{std::move(hit->panel), std::move(hit->timeline)};
  }
  if (!stage) {
    Computed computed = compute(sources, in, range);
    if (computed.complete) sources.panel_cache().store(PanelCacheEntry{key, computed.stage.panel, computed.stage.timeline});
    stage = std::move(computed.stage);
  }

  ipc::PanelData& panel = stage->panel;
  panel.period = period.preset;
  panel.range = range;
  panel.visible = false;
  panel.mode = ipc::PanelMode::popover;
  panel.show_onboarding = !in.onboarding_completed || in.reopen_onboarding;
  panel.highlight = in.highlight && in.now < in.highlight->until ? in.highlight : std::nullopt;
  panel.first_play_project_id = in.first_play_project_id;
  return std::move(*stage);
}

}  // namespace tavo_app::snapshot
