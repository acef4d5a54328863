#include "ipc/snapshot_tables.hpp"

#include "ipc/snapshot_kinds.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using namespace kinds;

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
