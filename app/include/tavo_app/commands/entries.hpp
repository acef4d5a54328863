#pragma once
// The handlers of the entry commands: the entry lists, search, reading and changing one entry,
// the day timeline and backfill proposals, saved filters and ignored entries. They read the
// store and wait for its locks, so they run on the dispatcher's executors, never on the GTK
// main thread; each gives its value or the one text the call is rejected with.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavo_app/ipc/inputs.hpp"
#include "tavo_app/ipc/results.hpp"
#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_core/calc/day_timeline.hpp"
#include "tavo_core/calc/report_periods.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}
namespace tavo_app::services::suite {
class SuiteEntrySync;
}

namespace tavo_app::commands::entries {

template <class T>
using CommandResult = tavo_core::Result<T, std::string>;

using tavo_core::calc::report_periods::Period;
using tavo_core::calc::report_periods::ReportGranularity;
using services::suite::SuiteEntrySync;

// The most matches search_entries gives.
inline constexpr std::size_t kSearchLimit = 200;

// The five filter chips, exactly as written.
bool is_filter_chip(std::string_view chip);

// Reads. `sync` gives invoice titles and may be null.
CommandResult<std::vector<ipc::EntryView>> list_entries(const state::AppState& state, Period period,
                                                        const SuiteEntrySync* sync);
CommandResult<std::vector<ipc::EntryView>> get_project_entries(const state::AppState& state,
                                                               const std::string& project_id, Period period,
                                                               const SuiteEntrySync* sync);
CommandResult<std::vector<ipc::EntryView>> get_bucket_entries(const state::AppState& state, tavo_core::Instant start,
                                                              ReportGranularity granularity,
                                                              const SuiteEntrySync* sync);
CommandResult<ipc::EntrySearchResult> search_entries(const state::AppState& state, const std::string& query,
                                                     const SuiteEntrySync* sync);
CommandResult<std::optional<ipc::EntryView>> get_entry(const state::AppState& state, const std::string& entry_id,
                                                       const SuiteEntrySync* sync);

// Writes: one store write each, then the webhook fan-out and a snapshot request. Once the
// write has committed the call succeeds; a later failure is only logged.
CommandResult<void> update_entry(const state::AppState& state, const std::string& entry_id,
                                 const ipc::EntryUpdate& input);
// The new entry's id.
CommandResult<std::string> add_manual_entry(const state::AppState& state, ipc::ManualEntryInput input);
CommandResult<void> delete_entry(const state::AppState& state, const std::string& entry_id, bool unlock_invoiced);
// `sync` realigns the entry's suite edges and may be null.
CommandResult<void> assign_entry(const state::AppState& state, const std::string& entry_id,
                                 const std::string& project_id, const SuiteEntrySync* sync);

// The day timeline and the proposal for an untracked span; read only.
CommandResult<tavo_core::calc::day_timeline::DayTimeline> get_day_timeline(const state::AppState& state,
                                                                           std::int32_t day_offset);
CommandResult<ipc::BackfillProposal> prepare_backfill(const state::AppState& state, tavo_core::Instant start,
                                                      tavo_core::Instant end);

// Saved filters and ignored entries.
ipc::SavedFilter saved_filter_from_row(const tavo_core::SavedFilterRow& row);
CommandResult<ipc::SavedFilter> save_filter(const state::AppState& state, const ipc::SavedFilterInput& input);
CommandResult<std::vector<ipc::SavedFilter>> list_saved_filters(const state::AppState& state);
CommandResult<void> delete_saved_filter(const state::AppState& state, const std::string& filter_id);
CommandResult<void> set_entry_ignored(const state::AppState& state, const std::string& entry_id, bool ignored);
CommandResult<std::vector<ipc::UnassignedEntry>> list_ignored_entries(const state::AppState& state);

}  // namespace tavo_app::commands::entries
