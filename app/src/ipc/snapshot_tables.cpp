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

}  // namespace tavo_app::ipc::tables
