#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;

const Table<NudgeSuggestion>& nudge_suggestion_table() {
  using R = NudgeSuggestion;
  static const Table<R> table{"NudgeSuggestion", {
      field<&R::client_id>("clientId", text()),
      field<&R::project_id>("projectId", text()),
      field<&R::project_name>("projectName", text()),
  }};
  return table;
}

const Table<ReviewSummary>& review_summary_table() {
  using R = ReviewSummary;
  static const Table<R> table{"ReviewSummary", {
      field<&R::untracked_minutes>("untrackedMinutes", int64()),
      field<&R::block_count>("blockCount", int32()),
  }};
  return table;
}

const Table<AISessionSummary>& ai_session_summary_table() {
  using R = AISessionSummary;
  static const Table<R> table{"AISessionSummary", {
      field<&R::entry_id>("entryId", text()),
      field<&R::client_id>("clientId", text()),
      field<&R::project_id>("projectId", text()),
      field<&R::project_name>("projectName", text()),
      field<&R::start>("start", instant()),
      field<&R::end>("end", instant()),
      field<&R::wallclock_minutes>("wallclockMinutes", int64()),
      field<&R::active_minutes>("activeMinutes", int64()),
      field<&R::choice_available>("choiceAvailable", flag()),
  }};
  return table;
}

const Table<NudgeRequest>& nudge_request_table() {
  using R = NudgeRequest;
  static const Table<R> table{"NudgeRequest", {
      field<&R::id>("id", text()),
      field<&R::kind>("kind", enumeration<NudgeKind>()),
      field<&R::untracked_start>("untrackedStart", instant()),
      field<&R::shown_at>("shownAt", instant()),
      field<&R::suggestion>("suggestion", optional(record(nudge_suggestion_table))),
      field<&R::dominant_app_name>("dominantAppName", optional(text())),
      field<&R::review>("review", optional(record(review_summary_table))),
      field<&R::ai_session>("aiSession", optional(record(ai_session_summary_table))),
      field<&R::dismiss_after_seconds>("dismissAfterSeconds", int32()),
      field<&R::surface>("surface", enumeration<NudgeSurface>()),
  }};
  return table;
}

const Table<RecoveryOrphan>& recovery_orphan_table() {
  using R = RecoveryOrphan;
  static const Table<R> table{"RecoveryOrphan", {
      field<&R::entry_id>("entryId", text()),
      field<&R::start_time>("startTime", instant()),
      field<&R::last_heartbeat>("lastHeartbeat", optional(instant())),
  }};
  return table;
}

const Table<RecoveryPrompt>& recovery_prompt_table() {
  using R = RecoveryPrompt;
  static const Table<R> table{"RecoveryPrompt", {
      field<&R::id>("id", text()),
      field<&R::earliest_start>("earliestStart", instant()),
      field<&R::orphans>("orphans", list(record(recovery_orphan_table))),
  }};
  return table;
}

const Table<IdleRecoveryItem>& idle_recovery_item_table() {
  using R = IdleRecoveryItem;
  static const Table<R> table{"IdleRecoveryItem", {
      field<&R::entry_id>("entryId", text()),
      field<&R::start_time>("startTime", instant()),
  }};
  return table;
}

const Table<IdleRecoveryPrompt>& idle_recovery_prompt_table() {
  using R = IdleRecoveryPrompt;
  static const Table<R> table{"IdleRecoveryPrompt", {
      field<&R::id>("id", text()),
      field<&R::idle_start>("idleStart", instant()),
      field<&R::away_minutes>("awayMinutes", int64()),
      field<&R::items>("items", list(record(idle_recovery_item_table))),
  }};
  return table;
}

const Table<SuggestionReason>& suggestion_reason_table() {
  using R = SuggestionReason;
  static const Table<R> table{"SuggestionReason", {
      field<&R::kind>("kind", enumeration<SuggestionReasonKind>()),
      field<&R::app_name>("appName", optional(text())),
      field<&R::app_key>("appKey", optional(text())),
      field<&R::icon_data_url>("iconDataUrl", optional(text())),
      field<&R::untracked_minutes>("untrackedMinutes", optional(int64())),
  }};
  return table;
}

const Table<MenuSuggestion>& menu_suggestion_table() {
  using R = MenuSuggestion;
  static const Table<R> table{"MenuSuggestion", {
      field<&R::project_id>("projectId", text()),
      field<&R::project_name>("projectName", text()),
      field<&R::client_id>("clientId", text()),
      field<&R::client_name>("clientName", text()),
      field<&R::client_color>("clientColor", optional(text())),
      field<&R::reason>("reason", record(suggestion_reason_table)),
  }};
  return table;
}

const Table<SuggestionChip>& suggestion_chip_table() {
  using R = SuggestionChip;
  static const Table<R> table{"SuggestionChip", {
      field<&R::project_id>("projectId", text()),
      field<&R::project_name>("projectName", text()),
      field<&R::client_id>("clientId", text()),
      field<&R::client_name>("clientName", text()),
      field<&R::client_color>("clientColor", optional(text())),
  }};
  return table;
}

const Table<UntrackedPhase>& untracked_phase_table() {
  using R = UntrackedPhase;
  static const Table<R> table{"UntrackedPhase", {
      field<&R::working_since>("workingSince", instant()),
      field<&R::backdated_start>("backdatedStart", instant()),
      field<&R::minutes>("minutes", int64()),
  }};
  return table;
}

const Table<UnassignedEntry>& unassigned_entry_table() {
  using R = UnassignedEntry;
  static const Table<R> table{"UnassignedEntry", {
      field<&R::id>("id", text()),
      field<&R::description>("description", optional(text())),
      field<&R::start_time>("startTime", optional(instant())),
      field<&R::end_time>("endTime", optional(instant())),
      field<&R::duration_minutes>("durationMinutes", int64()),
      field<&R::origin>("origin", enumeration<EntryOrigin>()),
      field<&R::pelu_meeting_uuid>("peluMeetingUuid", optional(text())),
      field<&R::client_id>("clientId", optional(text())),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
