#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;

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

}  // namespace tavo_app::ipc::tables
