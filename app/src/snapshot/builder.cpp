#include "tavo_app/snapshot/builder.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "tavo_app/process/config.hpp"
#include "tavo_app/settings/catalog.hpp"
#include "tavo_app/settings/ui_language.hpp"
#include "tavo_app/snapshot/rows.hpp"
#include "tavo_app/snapshot/suggestions.hpp"
#include "tavo_core/calc/l10n.hpp"
#include "tavo_core/calc/status_title.hpp"
#include "tavo_core/json_writer.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::snapshot {

namespace {

namespace cal = tavo_core::calc::calendar;
using tavo_core::TimeEntry;
using tavo_core::calc::earnings::EarningsContext;

constexpr auto kSuiteInterval = std::chrono::seconds(30);

template <class T>
std::vector<T> read_or_report(tavo_storage::StoreResult<std::vector<T>> read, std::optional<std::string>& load_error,
                              std::string_view language) {
  if (read) return std::move(*read);
  report_load_error(load_error, language, read.error());
  return {};
}

// Every entry without a project, with its kept text: the cached list, brought up to date from
// the entries written since it was read, or read whole.
UnassignedList unassigned_views(const tavo_storage::Store& store, UnassignedCache& cache,
                                std::optional<std::string>& load_error, std::string_view language) {
  auto list = cache.current(store);
  if (!list) {
    report_load_error(load_error, language, list.error());
    return {};
  }
  return std::move(*list);
}

std::vector<tavo_core::calc::status_title::StatusTimer> status_timers(const std::vector<ipc::RunningTimer>& timers) {
  std::vector<tavo_core::calc::status_title::StatusTimer> out;
  out.reserve(timers.size());
  for (const auto& timer : timers) out.push_back({timer.description, timer.project_name, timer.client_color, timer.started_at});
  return out;
}

}  // namespace

std::string SnapshotBuilder::snapshot_text(const state::AppState& state, std::uint64_t revision,
                                           std::uint64_t data_revision) {
  return tavo_core::json_writer::to_text(build_snapshot(state, revision, data_revision));
}

void report_load_error(std::optional<std::string>& load_error, std::string_view language,
                       const tavo_storage::StoreError& error) {
  tavo_core::log::warn(kLogTarget, "snapshot: {}", error.message());
  load_error = tavo_core::calc::l10n::format_placeholders(settings::translate(language, "common.loadError"), {});
}

ipc::AppSnapshot build_snapshot(const SnapshotSources& sources, std::uint64_t revision, std::uint64_t data_revision) {
  // 1-3: the instant, the state's copy, language, billing and calendar.
  const tavo_core::Instant now = sources.utc_now();
  StateCopy state = sources.copy_state();
  const std::string language(settings::resolve_ui_language(state.settings));
  const BillingDefaults billing_defaults = sources.billing_defaults();
  const LocaleFacts locale = sources.locale();
  cal::Calendar calendar = sources.time_zone();
  calendar.first_weekday = locale.first_weekday >= 1 && locale.first_weekday <= 7 ? locale.first_weekday : 1;
  std::optional<std::string> load_error;
  const tavo_storage::Store& store = sources.store();

  // 4: the catalogue, kept while no write touched it; a failed read is read and reported list
  // by list.
  std::shared_ptr<const Catalogue> catalogue = sources.catalogue_cache().current(store);
  if (!catalogue) {
    catalogue = std::make_shared<const Catalogue>(Catalogue{read_or_report(store.list_clients(), load_error, language),
                                                            read_or_report(store.list_projects(), load_error, language)});
  }
  const std::vector<tavo_core::Client>& clients = catalogue->clients;
  const std::vector<tavo_core::Project>& projects = catalogue->projects;

  // 5: running timers.
  const std::vector<TimeEntry> running = sort_running(read_or_report(store.running_entries(), load_error, language));
  const EarningsContext billing(clients, projects, billing_defaults.currency_code, billing_defaults.rule);

  ipc::AppSnapshot snapshot;
  snapshot.revision = revision;
  snapshot.data_revision = data_revision;
  snapshot.now = now;
  snapshot.app_version = context::kVersion;
  snapshot.app_build = kAppBuild;
  snapshot.currency_code = billing_defaults.currency_code;
  snapshot.timers = snapshot_entry_rows(running, billing, sources.agent_session_entry_ids());

  // 6: today.
  const tavo_core::Instant today_start = cal::local_to_utc(calendar, cal::LocalDateTime{cal::to_local(calendar, now).date, 0, 0});
  const tavo_core::Instant today_end = cal::add_in_zone(calendar, cal::CalendarUnit::day, 1, today_start);
  const std::vector<TimeEntry> today_entries =
      read_or_report(store.entries_between(today_start, today_end), load_error, language);
  std::vector<const TimeEntry*> with_project;
  for (const auto& entry : today_entries) {
    if (entry.project_id) with_project.push_back(&entry);
  }
  snapshot.today = tavo_core::calc::earnings::tally_entry_earnings(with_project, billing, now, billing_defaults.currency_code);
  const std::int64_t today_minutes = tracked_minutes(today_entries, now);

  // 7: panel and timeline.
  PanelStageInputs panel_in;
  panel_in.now = now;
  panel_in.calendar = calendar;
  panel_in.billing = &billing;
  panel_in.clients = clients;
  panel_in.projects = projects;
  panel_in.running_sorted = running;
  panel_in.load_error = &load_error;
  panel_in.language = language;
  panel_in.data_revision = data_revision;
  panel_in.onboarding_completed = state.runtime.has_completed_onboarding;
  panel_in.reopen_onboarding = state.reopen_onboarding;
  panel_in.highlight = state.highlight;
  panel_in.first_play_project_id = state.first_play_project_id;
  PanelStage stage = panel_and_timeline(sources, panel_in);
  snapshot.panel = std::move(stage.panel);
  snapshot.timeline = std::move(stage.timeline);

  // 8: suggestion and chips.
  const ForegroundAvailability foreground_availability = sources.foreground_availability();
  std::optional<ipc::ForegroundApp> foreground = state.foreground;
  if (!foreground && foreground_availability.available) foreground = sources.foreground_current_app();
  std::optional<ForegroundIdentity> identity;
  if (foreground) identity = ForegroundIdentity{foreground->platform_key, foreground->display_name};
  const std::optional<std::string> last_project = running.empty() ? std::nullopt : running.back().project_id;
  Suggestions offered = suggestions(state.settings, state.runtime, clients, projects, last_project, identity,
                                    state.untracked_since, !running.empty(), now);
  if (offered.suggestion && offered.suggestion->reason.kind == ipc::SuggestionReasonKind::app &&
      offered.suggestion->reason.app_key) {
    offered.suggestion->reason.icon_data_url = sources.foreground_icon_for(*offered.suggestion->reason.app_key);
  }
  snapshot.suggestion = std::move(offered.suggestion);
  snapshot.chips = std::move(offered.chips);

  // 9-10: untracked phase, unassigned entries (after the panel: a failure reaches no field).
  snapshot.untracked = untracked_phase(state.untracked_since, !running.empty(), today_entries, today_start, now);
  UnassignedList unassigned = unassigned_views(store, sources.unassigned_cache(), load_error, language);
  snapshot.unassigned = std::move(unassigned.entries);
  snapshot.unassigned_text = std::move(unassigned.text);

  // 11: prompts and error.
  snapshot.nudge = std::move(state.nudge);
  if (state.recovery) snapshot.recovery = recovery_prompt(std::move(state.recovery->id), std::move(state.recovery->orphans), now);
  if (state.idle_recovery) {
    snapshot.idle_recovery = idle_recovery_prompt(std::move(state.idle_recovery->id), state.idle_recovery->idle_start,
                                                  std::move(state.idle_recovery->items), now);
  }
  snapshot.last_error = std::move(state.last_error);

  // 12: status, shell, backup, onboarding, suite.
  snapshot.status = tavo_core::calc::status_title::compose_status(status_timers(snapshot.timers), today_minutes, now,
                                                                  state.settings.tray_label, settings::translator(language));
  snapshot.shell = builder_shell_state(state.settings.toggle_shortcut, sources.data_dir(), sources.log_dir(), locale,
                                       sources.update_facts());
  snapshot.backup.last_backup_at = state.runtime.last_backup_at;
  snapshot.backup.encrypted = sources.has_backup_password();
  snapshot.backup.folder_reachable = backup_folder_reachable(state.settings.backup.folder);
  snapshot.backup.busy = state.backup_busy;
  snapshot.backup.last_failure = std::move(state.backup_failure);
  snapshot.recent_project_ids = state.runtime.recent_project_ids;
  snapshot.internal_hint_dismissed = state.runtime.internal_hint_dismissed;
  snapshot.onboarding.completed = state.runtime.has_completed_onboarding;
  snapshot.onboarding.phase = state.runtime.onboarding_phase.value_or(state::OnboardingPhase::quick_track);
  snapshot.suite = sources.suite_status_cache().get(sources.monotonic_now(), kSuiteInterval, sources.suite_probes(),
                                                    state.runtime.agent_tracking_enabled, sources.probe_build());
  snapshot.suite.ranvo_sync_failed_at = sources.suite_sync_failed_at();
  snapshot.settings = std::move(state.settings);

  // 13: the surfaces' view, then the facts only the platform and the tracker decide.
  if (sources.shell_snapshot(snapshot)) {
    if (const auto composited = sources.composited()) snapshot.shell.composited = composited;
  }
  if (!foreground_availability.available) snapshot.shell.app_learning_available = false;
  return snapshot;
}

}  // namespace tavo_app::snapshot
