#pragma once
// Small list helpers of the application layer: each walks its input once, keeps its order,
// and turns it into the rows, maps or id sets one caller needs.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tavo_app/ipc/results.hpp"
#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/services/data.hpp"
#include "tavo_app/surface/rows.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/day_timeline.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_reports/csv.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::orchestrator::lists {

using tavo_core::Instant;
using tavo_core::calc::earnings::EarningsContext;

// When a running entry was remembered by the idle check's first pass.
struct RememberedCandidate {
  std::optional<Instant> start_time;
  std::optional<Instant> updated_at;
};

// Adds to `exempt` every running entry when nothing was remembered; otherwise every one not
// remembered (exact id) with the same start and last update.
void idle_exempt_ids(const std::vector<tavo_core::TimeEntry>& running,
                     const std::map<std::string, RememberedCandidate>& remembered, std::set<std::string>& exempt);

// One optional project name per running entry; a missing project or failed read gives none.
std::vector<std::optional<std::string>> running_project_names(const std::vector<tavo_core::TimeEntry>& running,
                                                              const tavo_storage::Store& store);

struct ProjectLabelRow {
  std::string project_id;
  std::string project_name;
  std::string client_name;  // of the first client whose id matches ignoring ASCII case
};
std::vector<ProjectLabelRow> project_label_rows(const std::vector<tavo_core::Project>& projects,
                                                const std::vector<tavo_core::Client>& clients);

struct LatestStartRow {
  std::string id;
  std::string name;
  std::optional<Instant> latest_start;
};
// The latest start is looked up under the client's lower-cased id.
std::vector<LatestStartRow> lowercase_lookup_rows(const std::vector<tavo_core::Client>& clients,
                                                  const std::unordered_map<std::string, Instant>& latest_by_client);

// Lower-cased project id -> lower-cased client id; projects without a client are skipped and
// a later project with the same key wins.
std::unordered_map<std::string, std::string> lowercase_association_map(std::span<const tavo_core::Project> projects);

// Client id (exact) -> client; a later row replaces an earlier one.
std::unordered_map<std::string, tavo_core::Client> clients_by_id(const std::vector<tavo_core::Client>& clients);

// Adds each id (unchanged) whose project is active with an active client.
void usable_project_ids(const std::vector<std::string>& project_ids, const EarningsContext& lookup,
                        std::set<std::string>& usable);

// One mini timer row per timer: its label, the elapsed "HH:MM", its dot colour as "#RRGGBB"
// (with alpha when not opaque) and the "miniTimer.stop" text.
std::vector<ipc::MiniTimerRow> mini_timer_rows(std::span<const ipc::RunningTimer> timers, std::string_view language,
                                               Instant now);

// One check item per project of a client: "m:<id>", "<name>  HH:MM" of its minutes at `now`,
// checked while it has running entries and enabled while it has none.
std::vector<surface::TrayCheckItem> tray_project_rows(std::span<const ipc::PanelProject> projects, Instant now);

// One plain item per offered project: "p:<id>" and "tray.start" with the project and client.
std::vector<surface::TrayPlainItem> tray_start_rows(std::span<const surface::OfferedProject> projects,
                                                    std::string_view language);

// The shell's monitors as window placement uses them, in the same order.
std::vector<surface::MonitorRect> collect_monitor_rects(std::span<const surface::ShellMonitor> monitors);

// One front-end row per entry; an entry without a project is ignored when its lower-cased id is
// in `ignored_ids` (which holds them lower-cased).
std::vector<ipc::EntryView> map_entry_rows(std::span<const tavo_core::TimeEntry> entries, const EarningsContext& lookup,
                                           Instant now, const std::set<std::string>& ignored_ids,
                                           const services::data::DraftInvoiceMap& invoiced,
                                           const services::data::EntryRowMaker& rows);

// One export row per entry, its times local to the report's time zone, priced by the lookup.
std::vector<tavo_reports::csv::ExportRow> export_rows(std::span<const tavo_core::TimeEntry> entries,
                                                      const EarningsContext& lookup,
                                                      const tavo_core::calc::calendar::Calendar& report_zone,
                                                      Instant now);

// The laid-out blocks (as the completed day gives them) named from their entries, found by
// exact id: description, notes and project of the entry, and the entry's client or else its
// project's; a block whose entry is not in the map has no names.
std::vector<tavo_core::calc::day_timeline::TimelineBlock> keyed_lookup_rows(
    std::span<const tavo_core::calc::day_timeline::TimelineBlock> items,
    const std::unordered_map<std::string, tavo_core::TimeEntry>& entries_by_id, const EarningsContext& lookup);

// One panel row per project of a client: its entries and running ids are the groups under its
// lower-cased id; running entries with a start become running parts, the rest add to the base.
std::vector<ipc::PanelProject> grouped_name_rows(
    std::span<const tavo_core::Project> projects, const std::string& client_id, const std::string& currency_code,
    const std::unordered_map<std::string, std::vector<const tavo_core::TimeEntry*>>& entries_by_project,
    const std::unordered_map<std::string, std::vector<std::string>>& running_ids_by_project,
    const EarningsContext& lookup, Instant now);

enum class Platform { linux_platform, macos, windows };
// The application's own data folders under the home folder, which isolated folders must avoid.
std::vector<std::filesystem::path> join_own_folders(const std::filesystem::path& home, Platform platform);

// The entry's description, notes and project, its project's name, and the name and colour of
// its client (or its project's client), written into the block.
void fill_block_texts(tavo_core::calc::day_timeline::TimelineBlock& block, const tavo_core::TimeEntry& entry,
                      const tavo_core::calc::earnings::EarningsContext& billing);

}  // namespace tavo_app::orchestrator::lists
