#include "ipc/snapshot_tables.hpp"

#include "ipc/snapshot_kinds.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using namespace kinds;

const Table<AppSnapshot>& app_snapshot_table() {
  using R = AppSnapshot;
  static const Table<R> table{"AppSnapshot", {
      field<&R::revision>("revision", uint64()),
      field<&R::data_revision>("dataRevision", uint64()),
      field<&R::now>("now", instant()),
      field<&R::app_version>("appVersion", text()),
      field<&R::app_build>("appBuild", text()),
      field<&R::settings>("settings", app_settings()),
      field<&R::currency_code>("currencyCode", text()),
      field<&R::timers>("timers", list(record(running_timer_table))),
      field<&R::today>("today", core_record(live_total_table)),
      field<&R::panel>("panel", record(panel_data_table)),
      field<&R::timeline>("timeline", core_record(day_timeline_table)),
      field<&R::suggestion>("suggestion", optional(record(menu_suggestion_table))),
      field<&R::chips>("chips", list(record(suggestion_chip_table))),
      field<&R::untracked>("untracked", optional(record(untracked_phase_table))),
      field<&R::unassigned>("unassigned", shared_list(record(unassigned_entry_table))),
      field<&R::onboarding>("onboarding", record(onboarding_state_table)),
      field<&R::nudge>("nudge", optional(record(nudge_request_table))),
      field<&R::recovery>("recovery", optional(record(recovery_prompt_table))),
      field<&R::idle_recovery>("idleRecovery", optional(record(idle_recovery_prompt_table))),
      field<&R::last_error>("lastError", optional(text())),
      field<&R::status>("status", core_record(status_item_table)),
      field<&R::shell>("shell", record(shell_state_table)),
      field<&R::backup>("backup", record(backup_status_table)),
      field<&R::recent_project_ids>("recentProjectIds", list(text())),
      field<&R::internal_hint_dismissed>("internalHintDismissed", flag()),
      field<&R::suite>("suite", record(suite_status_table)),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
