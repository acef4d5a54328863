// The entry commands: lists, search, reading and changing entries, the day timeline and
// backfill, saved filters and ignored entries.

#include "tavo_app/commands/entries.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

#include "commands/wrappers.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/orchestrator/install_gate.hpp"
#include "tavo_app/orchestrator/webhooks.hpp"
#include "tavo_app/services/billing.hpp"
#include "tavo_app/views/day_timeline.hpp"
#include "tavo_app/views/entry_rows.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/snapshot/parts.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_core/calc/activity.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/learned_projects.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::commands::entries {

namespace {

namespace cal = tavo_core::calc::calendar;
namespace rp = tavo_core::calc::report_periods;
using tavo_core::Instant;
using tavo_core::TimeEntry;

constexpr std::string_view kLogTarget = "tavo_app::commands::entries";
constexpr std::array<std::string_view, 5> kChips = {"all", "open", "pelu", "internal", "unassigned"};
constexpr std::string_view kAppNameJoin = " \xC2\xB7 ";
constexpr double kSuggestShare = 0.6;
constexpr std::int64_t kSuggestMinimum = 2;

cal::Calendar user_calendar(const state::AppState& state) { return state.services().calendar->read(); }

bool starts_in(const TimeEntry& entry, const rp::DateRange& range) {
  if (!range.start || !range.end) return true;
  return entry.start_time && *entry.start_time >= *range.start && *entry.start_time < *range.end;
}

// Newest start first; entries of the same start keep their order. The store gives a range
// oldest first, so reversing it and then each run of equal starts is the stable sort; the list
// of all entries comes newest first already.
void newest_first(std::vector<TimeEntry>& entries) {
  if (std::is_sorted(entries.begin(), entries.end(),
                     [](const TimeEntry& a, const TimeEntry& b) { return a.start_time > b.start_time; })) {
    return;
  }
  if (!std::is_sorted(entries.begin(), entries.end(),
                      [](const TimeEntry& a, const TimeEntry& b) { return a.start_time < b.start_time; })) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TimeEntry& a, const TimeEntry& b) { return a.start_time > b.start_time; });
    return;
  }
  std::reverse(entries.begin(), entries.end());
  for (auto run = entries.begin(); run != entries.end();) {
    auto next = std::find_if(run, entries.end(), [&](const TimeEntry& e) { return e.start_time != run->start_time; });
    std::reverse(run, next);
    run = next;
  }
}

CommandResult<std::vector<ipc::EntryView>> rows_of(const state::AppState& state, const std::vector<TimeEntry>& entries,
                                                   const SuiteEntrySync* sync) {
  auto rows = services::data::entry_rows_for_ui(state, entries, sync);
  if (!rows) return tavo_core::err(state.store_error_text(rows.error()));
  return std::move(rows).value();
}

// After a committed write: the webhooks get the change records, the windows a fresh snapshot.
void announce(const state::AppState& state, const std::vector<tavo_storage::ChangeRecord>& changes) {
  orchestrator::dispatch_webhooks(state, changes);
  state.request_snapshot(true);
}

}  // namespace

bool is_filter_chip(std::string_view chip) { return std::find(kChips.begin(), kChips.end(), chip) != kChips.end(); }

CommandResult<std::vector<ipc::EntryView>> list_entries(const state::AppState& state, Period period,
                                                        const SuiteEntrySync* sync) {
  const cal::Calendar calendar = user_calendar(state);
  const Instant now = state.clock().utc_now();
  const rp::DateRange range = rp::start_date(period, calendar, now);
  const tavo_storage::Store& store = state.store();
  auto read = range.start && range.end ? store.entries_between(*range.start, *range.end) : store.list_entries();
  if (!read) return tavo_core::err(state.store_error_text(read.error()));
  std::vector<TimeEntry> entries = std::move(read).value();
  std::erase_if(entries, [&](const TimeEntry& e) { return !starts_in(e, range); });
  newest_first(entries);
  return rows_of(state, entries, sync);
}

CommandResult<std::vector<ipc::EntryView>> get_project_entries(const state::AppState& state,
                                                               const std::string& project_id, Period period,
                                                               const SuiteEntrySync* sync) {
  const rp::DateRange range = rp::start_date(period, user_calendar(state), state.clock().utc_now());
  auto read = state.store().project_entries(project_id, range.start);
  if (!read) return tavo_core::err(state.store_error_text(read.error()));
  std::vector<TimeEntry> entries = std::move(read).value();
  std::erase_if(entries, [&](const TimeEntry& e) { return !starts_in(e, range); });
  return rows_of(state, entries, sync);
}

CommandResult<std::vector<ipc::EntryView>> get_bucket_entries(const state::AppState& state, Instant start,
                                                              ReportGranularity granularity,
                                                              const SuiteEntrySync* sync) {
  const cal::CalendarUnit unit = granularity == ReportGranularity::day    ? cal::CalendarUnit::day
                                 : granularity == ReportGranularity::week ? cal::CalendarUnit::week
                                                                          : cal::CalendarUnit::month;
  const Instant end = cal::add_in_zone(user_calendar(state), unit, 1, start);
  auto read = state.store().entries_between(start, end);
  if (!read) return tavo_core::err(state.store_error_text(read.error()));
  std::vector<TimeEntry> entries = std::move(read).value();
  std::erase_if(entries, [](const TimeEntry& e) { return !e.client_id || e.client_id->empty(); });
  return rows_of(state, entries, sync);
}

CommandResult<ipc::EntrySearchResult> search_entries(const state::AppState& state, const std::string& query,
                                                     const SuiteEntrySync* sync) {
  // The store matches the folded words in memory; the text never reaches SQL.
  auto found = state.store().search_entries(query, kSearchLimit);
  if (!found) return tavo_core::err(state.store_error_text(found.error()));
  TAVO_ASSIGN_OR_RETURN(auto rows, rows_of(state, found->entries, sync));
  return ipc::EntrySearchResult{std::move(rows), found->truncated};
}

CommandResult<std::optional<ipc::EntryView>> get_entry(const state::AppState& state, const std::string& entry_id,
                                                       const SuiteEntrySync* sync) {
  auto read = state.store().get_entry(entry_id);
  if (!read) return tavo_core::err(state.store_error_text(read.error()));
  if (!*read) return std::optional<ipc::EntryView>();
  TAVO_ASSIGN_OR_RETURN(auto rows, rows_of(state, {**read}, sync));
  return std::optional<ipc::EntryView>(std::move(rows.front()));
}

CommandResult<void> update_entry(const state::AppState& state, const std::string& entry_id,
                                 const ipc::EntryUpdate& input) {
  auto changed = [&]() -> CommandResult<tavo_storage::EntryChange> {
    TAVO_ASSIGN_OR_RETURN(auto guard, orchestrator::acquire_entry_guard(state, entry_id));
    auto written = state.store().update_entry(entry_id, input, input.unlock_invoiced, state.clock().utc_now());
    if (!written) return tavo_core::err(state.store_error_text(written.error()));
    return std::move(written).value();
  }();  // the gate is released here, whatever the store said
  if (!changed) return tavo_core::err(std::move(changed).error());
  announce(state, changed->changes);
  return tavo_core::ok;
}

CommandResult<std::string> add_manual_entry(const state::AppState& state, ipc::ManualEntryInput input) {
  if (input.notes && tavo_core::unicode::trim(*input.notes).empty()) input.notes.reset();
  auto created = state.store().create_entry(input, state.clock().utc_now());
  if (!created) return tavo_core::err(state.store_error_text(created.error()));
  announce(state, created->changes);
  return std::move(created->entry.entry.id);
}

CommandResult<void> delete_entry(const state::AppState& state, const std::string& entry_id, bool unlock_invoiced) {
  std::string id = entry_id;
  if (auto read = state.store().get_entry(entry_id); read && *read) id = (*read)->id;
  auto deleted = state.store().delete_entry(id, unlock_invoiced);
  if (!deleted) return tavo_core::err(state.store_error_text(deleted.error()));
  orchestrator::dispatch_webhooks(state, *deleted);
  tavo_core::log::info(kLogTarget, "entry deleted (explicit) {}", id);
  state.request_snapshot(true);
  return tavo_core::ok;
}

CommandResult<void> assign_entry(const state::AppState& state, const std::string& entry_id,
                                 const std::string& project_id, const SuiteEntrySync* sync) {
  auto assigned = state.store().assign_entry(entry_id, project_id, state.clock().utc_now());
  if (!assigned) return tavo_core::err(state.store_error_text(assigned.error()));
  orchestrator::dispatch_webhooks(state, assigned->changes);
  if (sync && state.store().suite_container()) {
    // The entry is assigned; a suite store that cannot follow now catches up on the next uplift.
    if (auto aligned = sync->align_for_edges(assigned->entry.entry.id, assigned->engagement_id); !aligned) {
      tavo_core::log::warn(kLogTarget, "suite edges of entry {} not aligned: {}", assigned->entry.entry.id,
                           aligned.error());
    }
  }
  state.request_snapshot(true);
  return tavo_core::ok;
}

CommandResult<tavo_core::calc::day_timeline::DayTimeline> get_day_timeline(const state::AppState& state,
                                                                           std::int32_t day_offset) {
  auto context = services::load_earnings_context(state.store(), *state.services().billing);
  if (!context) return tavo_core::err(state.store_error_text(context.error()));
  const cal::Calendar calendar = user_calendar(state);
  auto timeline = services::data::load_day_timeline(state, calendar, *context, day_offset, state.clock().utc_now());
  if (!timeline) return tavo_core::err(state.store_error_text(timeline.error()));
  return std::move(timeline).value();
}

CommandResult<ipc::BackfillProposal> prepare_backfill(const state::AppState& state, Instant start, Instant end) {
  if (end < start) std::swap(start, end);
  const cal::Calendar calendar = user_calendar(state);
  const Instant day_start = cal::local_day_start(calendar, start);
  const Instant next_day = cal::period_bounds(calendar, cal::CalendarUnit::day, day_start).end;
  auto samples = state.store().activity_samples_between(day_start, std::max(end, next_day));
  if (!samples) return tavo_core::err(state.store_error_text(samples.error()));
  const auto activity = tavo_core::calc::activity_minutes(*samples, day_start);
  const tavo_core::Span span{start, end};

  ipc::BackfillProposal proposal{start, end, {}, std::nullopt, std::nullopt};
  const auto apps = tavo_core::calc::top_values_in_span(span, day_start, activity.app_names, 3);
  if (auto title = tavo_core::calc::top_value_in_span(span, day_start, activity.window_titles)) {
    proposal.description = std::move(*title);
  } else if (!apps.empty()) {
    for (std::size_t i = 0; i < apps.size(); ++i) {
      if (i > 0) proposal.description += kAppNameJoin;
      proposal.description += apps[i];
    }
  } else {
    proposal.description = state.translate_with_args("timeline.backfill.suggestion");
  }

  bool learn = false;
  tavo_core::AppProjectAssociations associations;
  learn = state.lock_settings()->settings.nudge.learn_app_projects;
  if (!learn) return proposal;
  associations = state.lock_runtime()->runtime.app_project_associations;
  const auto app = tavo_core::calc::dominant_value_in_span(span, day_start, activity.bundle_ids);
  if (!app) return proposal;
  const auto project_id = tavo_core::suggest_project_for_app(associations, *app, kSuggestShare, kSuggestMinimum);
  if (!project_id) return proposal;
  // A suggestion that cannot be read is no suggestion; the proposal stands without it.
  auto project = state.store().get_project(*project_id);
  if (!project || !*project || !(*project)->is_active || (*project)->client_id.empty()) return proposal;
  auto client = state.store().get_client((*project)->client_id);
  if (!client || !*client || !(*client)->is_active) return proposal;
  proposal.suggested_project_id = *project_id;
  proposal.suggested_client_id = (*project)->client_id;
  return proposal;
}

ipc::SavedFilter saved_filter_from_row(const tavo_core::SavedFilterRow& row) {
  return ipc::SavedFilter{row.id, row.name, is_filter_chip(row.chip) ? row.chip : std::string("all"), row.query,
                          row.client_id, rp::parse_period(row.period).value_or(Period::this_month)};
}

CommandResult<ipc::SavedFilter> save_filter(const state::AppState& state, const ipc::SavedFilterInput& input) {
  if (!is_filter_chip(input.chip)) return tavo_core::err(fmt::format("unknown filter chip {}", input.chip));
  const tavo_storage::SavedFilterInput stored{input.name, input.chip, input.query, input.client_id,
                                              std::string(rp::period_text(input.period))};
  auto saved = state.store().save_filter(stored, state.clock().utc_now());
  if (!saved) return tavo_core::err(state.store_error_text(saved.error()));
  return saved_filter_from_row(*saved);
}

CommandResult<std::vector<ipc::SavedFilter>> list_saved_filters(const state::AppState& state) {
  auto rows = state.store().list_saved_filters();
  if (!rows) return tavo_core::err(state.store_error_text(rows.error()));
  std::vector<ipc::SavedFilter> filters;
  filters.reserve(rows->size());
  for (const auto& row : *rows) filters.push_back(saved_filter_from_row(row));
  return filters;
}

CommandResult<void> delete_saved_filter(const state::AppState& state, const std::string& filter_id) {
  auto deleted = state.store().delete_saved_filter(filter_id);
  if (!deleted) return tavo_core::err(state.store_error_text(deleted.error()));
  return tavo_core::ok;
}

CommandResult<void> set_entry_ignored(const state::AppState& state, const std::string& entry_id, bool ignored) {
  auto changed = state.store().set_entry_ignored(entry_id, ignored, state.clock().utc_now());
  if (!changed) return tavo_core::err(state.store_error_text(changed.error()));
  if (*changed) {
    tavo_core::log::info(kLogTarget, "entry {} ignored={}", entry_id, ignored);
    state.request_snapshot(true);
  }
  return tavo_core::ok;
}

CommandResult<std::vector<ipc::UnassignedEntry>> list_ignored_entries(const state::AppState& state) {
  auto entries = state.store().list_ignored_entries();
  if (!entries) return tavo_core::err(state.store_error_text(entries.error()));
  return snapshot::entry_views(std::move(entries).value());
}

namespace {

// The suite sync's entry side while it runs. The record is held for the call, so the pointer
// stays valid however the slot changes meanwhile.
struct EntrySyncHold {
  std::optional<services::SuiteServices> suite;
  const SuiteEntrySync* get() const { return suite ? suite->entries.get() : nullptr; }
};
EntrySyncHold sync_of(const state::AppState& state) { return {state.suite()}; }

constexpr auto kListEntries = wrap::command(wrap::answer<std::vector<ipc::EntryView>>, wrap::state,
                                            wrap::arg<Period>("period"));
Outcome body_list_entries(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kListEntries));
  auto& [state, period] = args;
  return kListEntries.reply(list_entries(*state, period, sync_of(*state).get()));
}

constexpr auto kGetProjectEntries = wrap::command(wrap::answer<std::vector<ipc::EntryView>>, wrap::state,
                                                  wrap::arg<std::string>("projectId"), wrap::arg<Period>("period"));
Outcome body_get_project_entries(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kGetProjectEntries));
  auto& [state, project_id, period] = args;
  return kGetProjectEntries.reply(get_project_entries(*state, project_id, period, sync_of(*state).get()));
}

constexpr auto kGetBucketEntries = wrap::command(wrap::answer<std::vector<ipc::EntryView>>, wrap::state,
                                                 wrap::arg<Instant>("start"),
                                                 wrap::arg<ReportGranularity>("granularity"));
Outcome body_get_bucket_entries(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kGetBucketEntries));
  auto& [state, start, granularity] = args;
  return kGetBucketEntries.reply(get_bucket_entries(*state, start, granularity, sync_of(*state).get()));
}

constexpr auto kSearchEntries = wrap::command(wrap::answer<ipc::EntrySearchResult>, wrap::state,
                                              wrap::arg<std::string>("query"));
Outcome body_search_entries(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kSearchEntries));
  auto& [state, query] = args;
  return kSearchEntries.reply(search_entries(*state, query, sync_of(*state).get()));
}

constexpr auto kGetEntry = wrap::command(wrap::answer<std::optional<ipc::EntryView>>, wrap::state,
                                         wrap::arg<std::string>("entryId"));
Outcome body_get_entry(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kGetEntry));
  auto& [state, entry_id] = args;
  return kGetEntry.reply(get_entry(*state, entry_id, sync_of(*state).get()));
}

constexpr auto kUpdateEntry = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("entryId"),
                                            wrap::arg<ipc::EntryUpdate>("input"));
Outcome body_update_entry(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kUpdateEntry));
  auto& [state, entry_id, input] = args;
  return kUpdateEntry.reply(update_entry(*state, entry_id, input));
}

constexpr auto kAddManualEntry = wrap::command(wrap::answer<std::string>, wrap::state,
                                               wrap::arg<ipc::ManualEntryInput>("input"));
Outcome body_add_manual_entry(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kAddManualEntry));
  auto& [state, input] = args;
  return kAddManualEntry.reply(add_manual_entry(*state, std::move(input)));
}

constexpr auto kDeleteEntry = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("entryId"),
                                            wrap::arg<bool>("unlockInvoiced", "false"));
Outcome body_delete_entry(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kDeleteEntry));
  auto& [state, entry_id, unlock] = args;
  return kDeleteEntry.reply(delete_entry(*state, entry_id, unlock));
}

constexpr auto kAssignEntry = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("entryId"),
                                            wrap::arg<std::string>("projectId"));
Outcome body_assign_entry(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kAssignEntry));
  auto& [state, entry_id, project_id] = args;
  return kAssignEntry.reply(assign_entry(*state, entry_id, project_id, sync_of(*state).get()));
}

constexpr auto kGetDayTimeline = wrap::command(wrap::answer<ipc::DayTimeline>, wrap::state,
                                               wrap::arg<std::int32_t>("dayOffset"));
Outcome body_get_day_timeline(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kGetDayTimeline));
  auto& [state, day_offset] = args;
  auto timeline = get_day_timeline(*state, day_offset);
  if (!timeline) return wrap::rejection(std::move(timeline).error());
  return kGetDayTimeline.reply(*timeline);
}

constexpr auto kPrepareBackfill = wrap::command(wrap::answer<ipc::BackfillProposal>, wrap::state,
                                                wrap::arg<Instant>("start"), wrap::arg<Instant>("end"));
Outcome body_prepare_backfill(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kPrepareBackfill));
  auto& [state, start, end] = args;
  return kPrepareBackfill.reply(prepare_backfill(*state, start, end));
}

constexpr auto kSaveFilter = wrap::command(wrap::answer<ipc::SavedFilter>, wrap::state,
                                           wrap::arg<ipc::SavedFilterInput>("input"));
Outcome body_save_filter(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kSaveFilter));
  auto& [state, input] = args;
  return kSaveFilter.reply(save_filter(*state, input));
}

constexpr auto kListSavedFilters = wrap::command(wrap::answer<std::vector<ipc::SavedFilter>>, wrap::state);
Outcome body_list_saved_filters(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kListSavedFilters));
  return kListSavedFilters.reply(list_saved_filters(*std::get<0>(args)));
}

constexpr auto kDeleteSavedFilter = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("filterId"));
Outcome body_delete_saved_filter(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kDeleteSavedFilter));
  auto& [state, filter_id] = args;
  return kDeleteSavedFilter.reply(delete_saved_filter(*state, filter_id));
}

constexpr auto kSetEntryIgnored = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("entryId"),
                                                wrap::arg<bool>("ignored"));
Outcome body_set_entry_ignored(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kSetEntryIgnored));
  auto& [state, entry_id, ignored] = args;
  return kSetEntryIgnored.reply(set_entry_ignored(*state, entry_id, ignored));
}

constexpr auto kListIgnoredEntries = wrap::command(wrap::answer<std::vector<ipc::UnassignedEntry>>, wrap::state);
Outcome body_list_ignored_entries(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kListIgnoredEntries));
  auto entries = list_ignored_entries(*std::get<0>(args));
  if (!entries) return wrap::rejection(std::move(entries).error());
  return kListIgnoredEntries.reply(*entries);
}

using enum Executor;

constexpr CommandRow kRows[] = {
    {"add_manual_entry", sync, kMain | kPanel, kAddManualEntry.signature(), body_add_manual_entry},
    {"assign_entry", sync, kMain | kPanel, kAssignEntry.signature(), body_assign_entry},
    {"delete_entry", sync, kMain | kPanel, kDeleteEntry.signature(), body_delete_entry},
    {"delete_saved_filter", sync, kMain, kDeleteSavedFilter.signature(), body_delete_saved_filter},
    {"get_bucket_entries", sync, kMain, kGetBucketEntries.signature(), body_get_bucket_entries},
    {"get_day_timeline", sync, kMain | kPanel, kGetDayTimeline.signature(), body_get_day_timeline},
    {"get_entry", sync, kMain | kPanel, kGetEntry.signature(), body_get_entry},
    {"get_project_entries", sync, kMain, kGetProjectEntries.signature(), body_get_project_entries},
    {"list_entries", sync, kMain, kListEntries.signature(), body_list_entries},
    {"list_ignored_entries", sync, kMain, kListIgnoredEntries.signature(), body_list_ignored_entries},
    {"list_saved_filters", sync, kMain, kListSavedFilters.signature(), body_list_saved_filters},
    {"prepare_backfill", sync, kMain | kPanel, kPrepareBackfill.signature(), body_prepare_backfill},
    {"save_filter", sync, kMain, kSaveFilter.signature(), body_save_filter},
    {"search_entries", sync, kNoWindow, kSearchEntries.signature(), body_search_entries},
    {"set_entry_ignored", sync, kMain | kPanel, kSetEntryIgnored.signature(), body_set_entry_ignored},
    {"update_entry", async_future, kMain | kPanel, kUpdateEntry.signature(), body_update_entry},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::entries
