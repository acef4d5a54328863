#pragma once
// The field tables of the snapshot records, shared by the snapshot and the payloads that
// carry its records. Each table drives both the reading and the writing of its record.

#include "json/json_fields.hpp"
#include "tavo_app/ipc/snapshot.hpp"

namespace tavo_app::ipc::tables {

const json_fields::Table<RoundingRule>& rounding_rule_table();
const json_fields::Table<RunningPart>& running_part_table();
const json_fields::Table<LiveTotal>& live_total_table();
const json_fields::Table<DateRange>& date_range_table();
const json_fields::Table<tavo_core::Span>& time_span_table();
const json_fields::Table<tavo_core::calc::day_timeline::TimelineBlock>& timeline_block_table();
const json_fields::Table<tavo_core::calc::day_timeline::TimelineSegment>& timeline_segment_table();
const json_fields::Table<DayTimeline>& day_timeline_table();
const json_fields::Table<StatusItem>& status_item_table();
const json_fields::Table<RunningTimer>& running_timer_table();
const json_fields::Table<PanelProject>& panel_project_table();
const json_fields::Table<PanelClient>& panel_client_table();
const json_fields::Table<EntryHighlight>& entry_highlight_table();
const json_fields::Table<PanelData>& panel_data_table();
const json_fields::Table<ForegroundApp>& foreground_app_table();
const json_fields::Table<HotkeyState>& hotkey_state_table();
const json_fields::Table<MiniTimerShellState>& mini_timer_shell_state_table();
const json_fields::Table<ShellState>& shell_state_table();
const json_fields::Table<SuiteStatus>& suite_status_table();
const json_fields::Table<BackupFailure>& backup_failure_table();
const json_fields::Table<BackupStatus>& backup_status_table();
const json_fields::Table<OnboardingState>& onboarding_state_table();
const json_fields::Table<NudgeSuggestion>& nudge_suggestion_table();
const json_fields::Table<ReviewSummary>& review_summary_table();
const json_fields::Table<AISessionSummary>& ai_session_summary_table();
const json_fields::Table<NudgeRequest>& nudge_request_table();
const json_fields::Table<RecoveryOrphan>& recovery_orphan_table();
const json_fields::Table<RecoveryPrompt>& recovery_prompt_table();
const json_fields::Table<IdleRecoveryItem>& idle_recovery_item_table();
const json_fields::Table<IdleRecoveryPrompt>& idle_recovery_prompt_table();
const json_fields::Table<SuggestionReason>& suggestion_reason_table();
const json_fields::Table<MenuSuggestion>& menu_suggestion_table();
const json_fields::Table<SuggestionChip>& suggestion_chip_table();
const json_fields::Table<UntrackedPhase>& untracked_phase_table();
const json_fields::Table<UnassignedEntry>& unassigned_entry_table();
const json_fields::Table<AppSnapshot>& app_snapshot_table();
const json_fields::Table<MiniTimerRow>& mini_timer_row_table();
const json_fields::Table<MiniTimerProject>& mini_timer_project_table();
const json_fields::Table<MiniTimerLabels>& mini_timer_labels_table();
const json_fields::Table<MiniTimerView>& mini_timer_view_table();

}  // namespace tavo_app::ipc::tables
