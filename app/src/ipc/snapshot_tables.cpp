#include "ipc/snapshot_tables.hpp"

#include "tavo_app/settings/sections.hpp"

namespace tavo_app::ipc::tables {

namespace {

using namespace json_fields;

// A record of the calculations: read by its table, written by its own writer.
template <class R>
Kind<R> core_record(const Table<R>& (*table)()) {
  return Kind<R>{[table](const Tree& value) { return decode_with(table(), value); }, [](const R& value) { return Json(value); }};
}

Kind<settings::AppSettings> app_settings() {
  return Kind<settings::AppSettings>{settings::AppSettings::decode_strict, [](const settings::AppSettings& s) { return Json(s); }};
}

}  // namespace

const Table<RoundingRule>& rounding_rule_table() {
  using R = RoundingRule;
  static const Table<R> table{"RoundingRule", {
      field("incrementMinutes", &R::increment_minutes, int32()),
      field("mode", &R::mode, enumeration<tavo_core::RoundingMode>()),
  }};
  return table;
}

const Table<RunningPart>& running_part_table() {
  using R = RunningPart;
  static const Table<R> table{"RunningPart", {
      field("entryId", &R::entry_id, text()),
      field("startedAt", &R::started_at, instant()),
      field("billable", &R::billable, flag()),
      field("hourlyRate", &R::hourly_rate, sent_decimal()),
      field("rounding", &R::rounding, core_record(rounding_rule_table)),
  }};
  return table;
}

const Table<LiveTotal>& live_total_table() {
  using R = LiveTotal;
  static const Table<R> table{"LiveTotal", {
      field("baseMinutes", &R::base_minutes, int64()),
      field("baseEarnings", &R::base_earnings, sent_decimal()),
      field("currencyCode", &R::currency_code, text()),
      field("running", &R::running, list(core_record(running_part_table))),
  }};
  return table;
}

const Table<DateRange>& date_range_table() {
  using R = DateRange;
  static const Table<R> table{"DateRange", {
      field("start", &R::start, optional(instant())),
      field("end", &R::end, optional(instant())),
  }};
  return table;
}

const Table<tavo_core::Span>& time_span_table() {
  using R = tavo_core::Span;
  static const Table<R> table{"TimeSpan", {
      field("start", &R::start, instant()),
      field("end", &R::end, instant()),
  }};
  return table;
}

const Table<tavo_core::calc::day_timeline::TimelineBlock>& timeline_block_table() {
  using R = tavo_core::calc::day_timeline::TimelineBlock;
  static const Table<R> table{"TimelineBlock", {
      field("entryId", &R::entry_id, text()),
      field("start", &R::start, instant()),
      field("end", &R::end, instant()),
      field("lane", &R::lane, int32()),
      field("unassigned", &R::unassigned, flag()),
      field("running", &R::running, flag()),
      field("color", &R::color, optional(text())),
      field("description", &R::description, optional(text())),
      field("notes", &R::notes, optional(text())),
      field("clientName", &R::client_name, optional(text())),
      field("projectName", &R::project_name, optional(text())),
      field("projectId", &R::project_id, optional(text())),
  }};
  return table;
}

const Table<tavo_core::calc::day_timeline::TimelineSegment>& timeline_segment_table() {
  using R = tavo_core::calc::day_timeline::TimelineSegment;
  static const Table<R> table{"TimelineSegment", {
      field("start", &R::start, instant()),
      field("end", &R::end, instant()),
      field("topApps", &R::top_apps, list(text())),
      field("topTitles", &R::top_titles, list(text())),
  }};
  return table;
}

const Table<DayTimeline>& day_timeline_table() {
  using R = DayTimeline;
  static const Table<R> table{"DayTimeline", {
      field("dayOffset", &R::day_offset, int32()),
      field("dayStart", &R::day_start, instant()),
      field("dayEnd", &R::day_end, instant()),
      field("isToday", &R::is_today, flag()),
      field("window", &R::window, record(time_span_table)),
      field("hourTicks", &R::hour_ticks, list(instant())),
      field("blocks", &R::blocks, list(core_record(timeline_block_table))),
      field("laneCount", &R::lane_count, int32()),
      field("gaps", &R::gaps, list(record(time_span_table))),
      field("segments", &R::segments, list(core_record(timeline_segment_table))),
      field("trackedSeconds", &R::tracked_seconds, int64()),
      field("unassignedCount", &R::unassigned_count, int32()),
      field("captureEnabled", &R::capture_enabled, flag()),
  }};
  return table;
}

const Table<StatusItem>& status_item_table() {
  using R = StatusItem;
  static const Table<R> table{"StatusItem", {
      field("iconState", &R::icon_state, enumeration<IconState>()),
      field("title", &R::title, text()),
      field("tooltip", &R::tooltip, text()),
      field("label", &R::label, text()),
      field("windowTitle", &R::window_title, text()),
      field("dotColors", &R::dot_colors, list(text())),
  }};
  return table;
}

const Table<RunningTimer>& running_timer_table() {
  using R = RunningTimer;
  static const Table<R> table{"RunningTimer", {
      field("entryId", &R::entry_id, text()),
      field("startedAt", &R::started_at, instant()),
      field("description", &R::description, optional(text())),
      field("projectId", &R::project_id, optional(text())),
      field("projectName", &R::project_name, optional(text())),
      field("clientId", &R::client_id, optional(text())),
      field("clientName", &R::client_name, optional(text())),
      field("clientColor", &R::client_color, optional(text())),
      field("billable", &R::billable, flag()),
      field("isAgentSession", &R::is_agent_session, flag()),
      field("lastHeartbeat", &R::last_heartbeat, optional(instant())),
  }};
  return table;
}

const Table<PanelProject>& panel_project_table() {
  using R = PanelProject;
  static const Table<R> table{"PanelProject", {
      field("id", &R::id, text()),
      field("clientId", &R::client_id, text()),
      field("name", &R::name, text()),
      field("totals", &R::totals, core_record(live_total_table)),
      field("runningEntryIds", &R::running_entry_ids, list(text())),
  }};
  return table;
}

const Table<PanelClient>& panel_client_table() {
  using R = PanelClient;
  static const Table<R> table{"PanelClient", {
      field("id", &R::id, text()),
      field("name", &R::name, text()),
      field("color", &R::color, optional(text())),
      field("currencyCode", &R::currency_code, text()),
      field("totals", &R::totals, core_record(live_total_table)),
      field("projects", &R::projects, list(record(panel_project_table))),
      field("hasRunningTimer", &R::has_running_timer, flag()),
  }};
  return table;
}

const Table<EntryHighlight>& entry_highlight_table() {
  using R = EntryHighlight;
  static const Table<R> table{"EntryHighlight", {
      field("entryId", &R::entry_id, text()),
      field("clientId", &R::client_id, optional(text())),
      field("projectId", &R::project_id, optional(text())),
      field("until", &R::until, instant()),
  }};
  return table;
}

const Table<PanelData>& panel_data_table() {
  using R = PanelData;
  static const Table<R> table{"PanelData", {
      field("period", &R::period, enumeration<Period>()),
      field("range", &R::range, core_record(date_range_table)),
      field("totals", &R::totals, core_record(live_total_table)),
      field("clients", &R::clients, list(record(panel_client_table))),
      field("clientsError", &R::clients_error, optional(text())),
      field("defaultExpandedClientIds", &R::default_expanded_client_ids, list(text())),
      field("visible", &R::visible, flag()),
      field("mode", &R::mode, enumeration<PanelMode>()),
      field("showOnboarding", &R::show_onboarding, flag()),
      field("highlight", &R::highlight, optional(record(entry_highlight_table))),
      field("firstPlayProjectId", &R::first_play_project_id, optional(text())),
  }};
  return table;
}

const Table<ForegroundApp>& foreground_app_table() {
  using R = ForegroundApp;
  static const Table<R> table{"ForegroundApp", {
      field("platformKey", &R::platform_key, text()),
      field("displayName", &R::display_name, text()),
      field("at", &R::at, instant()),
  }};
  return table;
}

const Table<HotkeyState>& hotkey_state_table() {
  using R = HotkeyState;
  static const Table<R> table{"HotkeyState", {
      field("accelerator", &R::accelerator, text()),
      field("defaultAccelerator", &R::default_accelerator, text()),
      field("status", &R::status, enumeration<HotkeyStatus>()),
      field("message", &R::message, optional(text())),
      field("trigger", &R::trigger, optional(text())),
      field("configurable", &R::configurable, flag()),
  }};
  return table;
}

const Table<MiniTimerShellState>& mini_timer_shell_state_table() {
  using R = MiniTimerShellState;
  static const Table<R> table{"MiniTimerShellState", {
      field("availability", &R::availability, enumeration<MiniTimerAvailability>()),
      field("backend", &R::backend, enumeration<MiniTimerBackend>()),
      field("canHideFromCapture", &R::can_hide_from_capture, flag()),
      field("visible", &R::visible, flag()),
  }};
  return table;
}

const Table<ShellState>& shell_state_table() {
  using R = ShellState;
  static const Table<R> table{"ShellState", {
      field("os", &R::os, enumeration<HostOs>()),
      field("session", &R::session, enumeration<DesktopSession>()),
      field("panelMode", &R::panel_mode, enumeration<PanelMode>()),
      field("trayAvailable", &R::tray_available, flag()),
      field("showTrayHint", &R::show_tray_hint, flag()),
      field("hotkey", &R::hotkey, record(hotkey_state_table)),
      field("appLearningAvailable", &R::app_learning_available, flag()),
      field("nudgeSurface", &R::nudge_surface, enumeration<NudgeSurface>()),
      field("autostartActive", &R::autostart_active, flag()),
      field("toggleCommand", &R::toggle_command, text()),
      field("dataDir", &R::data_dir, text()),
      field("logDir", &R::log_dir, text()),
      field("locale", &R::locale, text()),
      field("firstWeekday", &R::first_weekday, uint8()),
      field("hourCycle", &R::hour_cycle, enumeration<HourCycle>()),
      field("composited", &R::composited, optional(flag())),
      field("miniTimer", &R::mini_timer, record(mini_timer_shell_state_table)),
      field("updateChannel", &R::update_channel, enumeration<UpdateChannel>()),
      field("canCheckForUpdates", &R::can_check_for_updates, flag()),
      field("updateAvailable", &R::update_available, optional(text())),
  }};
  return table;
}

const Table<SuiteStatus>& suite_status_table() {
  using R = SuiteStatus;
  static const Table<R> table{"SuiteStatus", {
      field("peluInstalled", &R::pelu_installed, flag()),
      field("ranvoInstalled", &R::ranvo_installed, flag()),
      field("ranvoSyncFailedAt", &R::ranvo_sync_failed_at, optional(instant())),
      field("agentHooksBroken", &R::agent_hooks_broken, list(enumeration<AgentTool>())),
  }};
  return table;
}

const Table<BackupFailure>& backup_failure_table() {
  using R = BackupFailure;
  static const Table<R> table{"BackupFailure", {
      field("at", &R::at, instant()),
      field("message", &R::message, text()),
  }};
  return table;
}

const Table<BackupStatus>& backup_status_table() {
  using R = BackupStatus;
  static const Table<R> table{"BackupStatus", {
      field("lastBackupAt", &R::last_backup_at, optional(instant())),
      field("encrypted", &R::encrypted, flag()),
      field("folderReachable", &R::folder_reachable, flag()),
      field("busy", &R::busy, flag()),
      field("lastFailure", &R::last_failure, optional(record(backup_failure_table))),
  }};
  return table;
}

const Table<OnboardingState>& onboarding_state_table() {
  using R = OnboardingState;
  static const Table<R> table{"OnboardingState", {
      field("completed", &R::completed, flag()),
      field("phase", &R::phase, enumeration<state::OnboardingPhase>()),
  }};
  return table;
}

const Table<NudgeSuggestion>& nudge_suggestion_table() {
  using R = NudgeSuggestion;
  static const Table<R> table{"NudgeSuggestion", {
      field("clientId", &R::client_id, text()),
      field("projectId", &R::project_id, text()),
      field("projectName", &R::project_name, text()),
  }};
  return table;
}

const Table<ReviewSummary>& review_summary_table() {
  using R = ReviewSummary;
  static const Table<R> table{"ReviewSummary", {
      field("untrackedMinutes", &R::untracked_minutes, int64()),
      field("blockCount", &R::block_count, int32()),
  }};
  return table;
}

const Table<AISessionSummary>& ai_session_summary_table() {
  using R = AISessionSummary;
  static const Table<R> table{"AISessionSummary", {
      field("entryId", &R::entry_id, text()),
      field("clientId", &R::client_id, text()),
      field("projectId", &R::project_id, text()),
      field("projectName", &R::project_name, text()),
      field("start", &R::start, instant()),
      field("end", &R::end, instant()),
      field("wallclockMinutes", &R::wallclock_minutes, int64()),
      field("activeMinutes", &R::active_minutes, int64()),
      field("choiceAvailable", &R::choice_available, flag()),
  }};
  return table;
}

const Table<NudgeRequest>& nudge_request_table() {
  using R = NudgeRequest;
  static const Table<R> table{"NudgeRequest", {
      field("id", &R::id, text()),
      field("kind", &R::kind, enumeration<NudgeKind>()),
      field("untrackedStart", &R::untracked_start, instant()),
      field("shownAt", &R::shown_at, instant()),
      field("suggestion", &R::suggestion, optional(record(nudge_suggestion_table))),
      field("dominantAppName", &R::dominant_app_name, optional(text())),
      field("review", &R::review, optional(record(review_summary_table))),
      field("aiSession", &R::ai_session, optional(record(ai_session_summary_table))),
      field("dismissAfterSeconds", &R::dismiss_after_seconds, int32()),
      field("surface", &R::surface, enumeration<NudgeSurface>()),
  }};
  return table;
}

const Table<RecoveryOrphan>& recovery_orphan_table() {
  using R = RecoveryOrphan;
  static const Table<R> table{"RecoveryOrphan", {
      field("entryId", &R::entry_id, text()),
      field("startTime", &R::start_time, instant()),
      field("lastHeartbeat", &R::last_heartbeat, optional(instant())),
  }};
  return table;
}

const Table<RecoveryPrompt>& recovery_prompt_table() {
  using R = RecoveryPrompt;
  static const Table<R> table{"RecoveryPrompt", {
      field("id", &R::id, text()),
      field("earliestStart", &R::earliest_start, instant()),
      field("orphans", &R::orphans, list(record(recovery_orphan_table))),
  }};
  return table;
}

const Table<IdleRecoveryItem>& idle_recovery_item_table() {
  using R = IdleRecoveryItem;
  static const Table<R> table{"IdleRecoveryItem", {
      field("entryId", &R::entry_id, text()),
      field("startTime", &R::start_time, instant()),
  }};
  return table;
}

const Table<IdleRecoveryPrompt>& idle_recovery_prompt_table() {
  using R = IdleRecoveryPrompt;
  static const Table<R> table{"IdleRecoveryPrompt", {
      field("id", &R::id, text()),
      field("idleStart", &R::idle_start, instant()),
      field("awayMinutes", &R::away_minutes, int64()),
      field("items", &R::items, list(record(idle_recovery_item_table))),
  }};
  return table;
}

const Table<SuggestionReason>& suggestion_reason_table() {
  using R = SuggestionReason;
  static const Table<R> table{"SuggestionReason", {
      field("kind", &R::kind, enumeration<SuggestionReasonKind>()),
      field("appName", &R::app_name, optional(text())),
      field("appKey", &R::app_key, optional(text())),
      field("iconDataUrl", &R::icon_data_url, optional(text())),
      field("untrackedMinutes", &R::untracked_minutes, optional(int64())),
  }};
  return table;
}

const Table<MenuSuggestion>& menu_suggestion_table() {
  using R = MenuSuggestion;
  static const Table<R> table{"MenuSuggestion", {
      field("projectId", &R::project_id, text()),
      field("projectName", &R::project_name, text()),
      field("clientId", &R::client_id, text()),
      field("clientName", &R::client_name, text()),
      field("clientColor", &R::client_color, optional(text())),
      field("reason", &R::reason, record(suggestion_reason_table)),
  }};
  return table;
}

const Table<SuggestionChip>& suggestion_chip_table() {
  using R = SuggestionChip;
  static const Table<R> table{"SuggestionChip", {
      field("projectId", &R::project_id, text()),
      field("projectName", &R::project_name, text()),
      field("clientId", &R::client_id, text()),
      field("clientName", &R::client_name, text()),
      field("clientColor", &R::client_color, optional(text())),
  }};
  return table;
}

const Table<UntrackedPhase>& untracked_phase_table() {
  using R = UntrackedPhase;
  static const Table<R> table{"UntrackedPhase", {
      field("workingSince", &R::working_since, instant()),
      field("backdatedStart", &R::backdated_start, instant()),
      field("minutes", &R::minutes, int64()),
  }};
  return table;
}

const Table<UnassignedEntry>& unassigned_entry_table() {
  using R = UnassignedEntry;
  static const Table<R> table{"UnassignedEntry", {
      field("id", &R::id, text()),
      field("description", &R::description, optional(text())),
      field("startTime", &R::start_time, optional(instant())),
      field("endTime", &R::end_time, optional(instant())),
      field("durationMinutes", &R::duration_minutes, int64()),
      field("origin", &R::origin, enumeration<EntryOrigin>()),
      field("peluMeetingUuid", &R::pelu_meeting_uuid, optional(text())),
      field("clientId", &R::client_id, optional(text())),
  }};
  return table;
}

const Table<AppSnapshot>& app_snapshot_table() {
  using R = AppSnapshot;
  static const Table<R> table{"AppSnapshot", {
      field("revision", &R::revision, uint64()),
      field("dataRevision", &R::data_revision, uint64()),
      field("now", &R::now, instant()),
      field("appVersion", &R::app_version, text()),
      field("appBuild", &R::app_build, text()),
      field("settings", &R::settings, app_settings()),
      field("currencyCode", &R::currency_code, text()),
      field("timers", &R::timers, list(record(running_timer_table))),
      field("today", &R::today, core_record(live_total_table)),
      field("panel", &R::panel, record(panel_data_table)),
      field("timeline", &R::timeline, core_record(day_timeline_table)),
      field("suggestion", &R::suggestion, optional(record(menu_suggestion_table))),
      field("chips", &R::chips, list(record(suggestion_chip_table))),
      field("untracked", &R::untracked, optional(record(untracked_phase_table))),
      field("unassigned", &R::unassigned, list(record(unassigned_entry_table))),
      field("onboarding", &R::onboarding, record(onboarding_state_table)),
      field("nudge", &R::nudge, optional(record(nudge_request_table))),
      field("recovery", &R::recovery, optional(record(recovery_prompt_table))),
      field("idleRecovery", &R::idle_recovery, optional(record(idle_recovery_prompt_table))),
      field("lastError", &R::last_error, optional(text())),
      field("status", &R::status, core_record(status_item_table)),
      field("shell", &R::shell, record(shell_state_table)),
      field("backup", &R::backup, record(backup_status_table)),
      field("recentProjectIds", &R::recent_project_ids, list(text())),
      field("internalHintDismissed", &R::internal_hint_dismissed, flag()),
      field("suite", &R::suite, record(suite_status_table)),
  }};
  return table;
}

const Table<MiniTimerRow>& mini_timer_row_table() {
  using R = MiniTimerRow;
  static const Table<R> table{"MiniTimerRow", {
      field("entryId", &R::entry_id, text()),
      field("task", &R::task, text()),
      field("time", &R::time, text()),
      field("color", &R::color, text()),
      field("stopLabel", &R::stop_label, text()),
  }};
  return table;
}

const Table<MiniTimerProject>& mini_timer_project_table() {
  using R = MiniTimerProject;
  static const Table<R> table{"MiniTimerProject", {
      field("projectId", &R::project_id, text()),
      field("name", &R::name, text()),
      field("color", &R::color, optional(text())),
  }};
  return table;
}

const Table<MiniTimerLabels>& mini_timer_labels_table() {
  using R = MiniTimerLabels;
  static const Table<R> table{"MiniTimerLabels", {
      field("running", &R::running, text()),
      field("start", &R::start, text()),
      field("parallelHint", &R::parallel_hint, text()),
      field("open", &R::open, text()),
      field("toggle", &R::toggle, text()),
  }};
  return table;
}

const Table<MiniTimerView>& mini_timer_view_table() {
  using R = MiniTimerView;
  static const Table<R> table{"MiniTimerView", {
      field("iconState", &R::icon_state, enumeration<IconState>()),
      field("task", &R::task, optional(text())),
      field("time", &R::time, optional(text())),
      field("dotColors", &R::dot_colors, list(text())),
      field("overflow", &R::overflow, uint32()),
      field("a11yLabel", &R::a11y_label, text()),
      field("a11yHint", &R::a11y_hint, text()),
      field("entryId", &R::entry_id, optional(text())),
      field("color", &R::color, optional(text())),
      field("nextProjectId", &R::next_project_id, optional(text())),
      field("nextProjectName", &R::next_project_name, optional(text())),
      field("nextPrefix", &R::next_prefix, optional(text())),
      field("actionLabel", &R::action_label, optional(text())),
      field("rows", &R::rows, list(record(mini_timer_row_table))),
      field("projects", &R::projects, list(record(mini_timer_project_table))),
      field("labels", &R::labels, record(mini_timer_labels_table)),
      field("opensDown", &R::opens_down, flag()),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
