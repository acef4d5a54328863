#include "json/ts_type.hpp"

#include "ipc/args_tables.hpp"
#include "ipc/results_tables.hpp"
#include "ipc/snapshot_tables.hpp"

namespace tavo_app::json_fields {

namespace {

template <class R>
struct TableOf;

}  // namespace

template <class R>
std::string record_ts() {
  return std::string(TableOf<R>::table().name);
}

// Every wire record with a field table.
#define TAVO_RECORD_TS(Type, table_fn)                                         \
  namespace {                                                                  \
  template <>                                                                  \
  struct TableOf<Type> {                                                       \
    static const Table<Type>& table() { return ipc::tables::table_fn(); }     \
  };                                                                           \
  }                                                                            \
  template std::string record_ts<Type>();

TAVO_RECORD_TS(ipc::ClientInput, client_input_table)
TAVO_RECORD_TS(ipc::ProjectInput, project_input_table)
TAVO_RECORD_TS(ipc::ReportQuery, report_query_table)
TAVO_RECORD_TS(ipc::StartTimerRequest, start_timer_request_table)
TAVO_RECORD_TS(ipc::ManualEntryInput, manual_entry_input_table)
TAVO_RECORD_TS(ipc::EntryUpdate, entry_update_table)
TAVO_RECORD_TS(ipc::SavedFilterInput, saved_filter_input_table)
TAVO_RECORD_TS(ipc::RunningEntryUpdate, running_entry_update_table)
TAVO_RECORD_TS(ipc::ProposalChoice, proposal_choice_table)
TAVO_RECORD_TS(ipc::WebhookInput, webhook_input_table)
TAVO_RECORD_TS(ipc::OnboardingSetupInput, onboarding_setup_input_table)
TAVO_RECORD_TS(settings::BackupSchedule, backup_schedule_table)
TAVO_RECORD_TS(settings::SettingsPatch, settings_patch_table)
TAVO_RECORD_TS(ipc::EntryView, entry_view_table)
TAVO_RECORD_TS(ipc::EntrySearchResult, entry_search_result_table)
TAVO_RECORD_TS(ipc::BackfillProposal, backfill_proposal_table)
TAVO_RECORD_TS(ipc::ProjectDeletePlan, project_delete_plan_table)
TAVO_RECORD_TS(ipc::DayProposal, day_proposal_table)
TAVO_RECORD_TS(ipc::DayReview, day_review_table)
TAVO_RECORD_TS(ipc::ProposalAcceptResult, proposal_accept_result_table)
TAVO_RECORD_TS(ipc::MeetingProposal, meeting_proposal_table)
TAVO_RECORD_TS(ipc::SavedFilter, saved_filter_table)
TAVO_RECORD_TS(ipc::WebhookLastDelivery, webhook_last_delivery_table)
TAVO_RECORD_TS(ipc::WebhookSummary, webhook_summary_table)
TAVO_RECORD_TS(ipc::WebhookDeliveryView, webhook_delivery_view_table)
TAVO_RECORD_TS(ipc::AgentToolStatus, agent_tool_status_table)
TAVO_RECORD_TS(ipc::BackupSummary, backup_summary_table)
TAVO_RECORD_TS(ipc::BackupFileInfo, backup_file_info_table)
TAVO_RECORD_TS(ipc::CompanionPairingView, companion_pairing_view_table)
TAVO_RECORD_TS(ipc::PhoneCatalogClient, phone_catalog_client_table)
TAVO_RECORD_TS(ipc::PhoneCatalogProject, phone_catalog_project_table)
TAVO_RECORD_TS(ipc::UpdateMetadata, update_metadata_table)
TAVO_RECORD_TS(ipc::FeedbackSubmission, feedback_submission_table)
TAVO_RECORD_TS(ipc::MeetingRef, meeting_ref_table)
TAVO_RECORD_TS(ipc::SuiteAction, suite_action_table)
TAVO_RECORD_TS(ipc::SuiteCommand, suite_command_table)
TAVO_RECORD_TS(ipc::ChoiceOption, choice_option_table)
TAVO_RECORD_TS(ipc::FactChoice, fact_choice_table)
TAVO_RECORD_TS(ipc::ProposalFact, proposal_fact_table)
TAVO_RECORD_TS(ipc::SentenceProposal, sentence_proposal_table)
TAVO_RECORD_TS(ipc::MeetingFacts, meeting_facts_table)
TAVO_RECORD_TS(ipc::TaskFacts, task_facts_table)
TAVO_RECORD_TS(ipc::TimeEntryFacts, time_entry_facts_table)
TAVO_RECORD_TS(ipc::CallFacts, call_facts_table)
TAVO_RECORD_TS(ipc::ContactFacts, contact_facts_table)
TAVO_RECORD_TS(ipc::InvoiceFacts, invoice_facts_table)
TAVO_RECORD_TS(ipc::ExpenseFacts, expense_facts_table)
TAVO_RECORD_TS(ipc::SuiteSearchHit, suite_search_hit_table)
TAVO_RECORD_TS(ipc::PairingOffer, pairing_offer_table)
TAVO_RECORD_TS(ipc::CompanionStatus, companion_status_table)
TAVO_RECORD_TS(ipc::SuiteActionResult, suite_action_result_table)
TAVO_RECORD_TS(ipc::IntentAvailability, intent_availability_table)
TAVO_RECORD_TS(ipc::SavedPath, saved_path_table)
TAVO_RECORD_TS(ipc::UpdateCheck, update_check_table)
TAVO_RECORD_TS(ipc::WebhookTestResult, webhook_test_result_table)
TAVO_RECORD_TS(ipc::ToolToggleResult, tool_toggle_result_table)
TAVO_RECORD_TS(ipc::SetupResult, setup_result_table)
TAVO_RECORD_TS(ipc::McpClientStatus, mcp_client_status_table)
TAVO_RECORD_TS(ipc::McpStatus, mcp_status_table)
TAVO_RECORD_TS(ipc::AlertPayload, alert_payload_table)
TAVO_RECORD_TS(ipc::ToastPayload, toast_payload_table)
TAVO_RECORD_TS(ipc::PanelShownPayload, panel_shown_payload_table)
TAVO_RECORD_TS(ipc::PanelHiddenPayload, panel_hidden_payload_table)
TAVO_RECORD_TS(ipc::PanelOverlayPayload, panel_overlay_payload_table)
TAVO_RECORD_TS(ipc::NudgeHidePayload, nudge_hide_payload_table)
TAVO_RECORD_TS(ipc::NavigatePayload, navigate_payload_table)
TAVO_RECORD_TS(ipc::UpdateProgressPayload, update_progress_payload_table)
TAVO_RECORD_TS(ipc::RoundingRule, rounding_rule_table)
TAVO_RECORD_TS(ipc::RunningPart, running_part_table)
TAVO_RECORD_TS(ipc::LiveTotal, live_total_table)
TAVO_RECORD_TS(ipc::DateRange, date_range_table)
TAVO_RECORD_TS(::tavo_core::Span, time_span_table)
TAVO_RECORD_TS(::tavo_core::calc::day_timeline::TimelineBlock, timeline_block_table)
TAVO_RECORD_TS(::tavo_core::calc::day_timeline::TimelineSegment, timeline_segment_table)
TAVO_RECORD_TS(ipc::DayTimeline, day_timeline_table)
TAVO_RECORD_TS(ipc::StatusItem, status_item_table)
TAVO_RECORD_TS(ipc::RunningTimer, running_timer_table)
TAVO_RECORD_TS(ipc::PanelProject, panel_project_table)
TAVO_RECORD_TS(ipc::PanelClient, panel_client_table)
TAVO_RECORD_TS(ipc::EntryHighlight, entry_highlight_table)
TAVO_RECORD_TS(ipc::PanelData, panel_data_table)
TAVO_RECORD_TS(ipc::ForegroundApp, foreground_app_table)
TAVO_RECORD_TS(ipc::HotkeyState, hotkey_state_table)
TAVO_RECORD_TS(ipc::MiniTimerShellState, mini_timer_shell_state_table)
TAVO_RECORD_TS(ipc::ShellState, shell_state_table)
TAVO_RECORD_TS(ipc::SuiteStatus, suite_status_table)
TAVO_RECORD_TS(ipc::BackupFailure, backup_failure_table)
TAVO_RECORD_TS(ipc::BackupStatus, backup_status_table)
TAVO_RECORD_TS(ipc::OnboardingState, onboarding_state_table)
TAVO_RECORD_TS(ipc::NudgeSuggestion, nudge_suggestion_table)
TAVO_RECORD_TS(ipc::ReviewSummary, review_summary_table)
TAVO_RECORD_TS(ipc::AISessionSummary, ai_session_summary_table)
TAVO_RECORD_TS(ipc::NudgeRequest, nudge_request_table)
TAVO_RECORD_TS(ipc::RecoveryOrphan, recovery_orphan_table)
TAVO_RECORD_TS(ipc::RecoveryPrompt, recovery_prompt_table)
TAVO_RECORD_TS(ipc::IdleRecoveryItem, idle_recovery_item_table)
TAVO_RECORD_TS(ipc::IdleRecoveryPrompt, idle_recovery_prompt_table)
TAVO_RECORD_TS(ipc::SuggestionReason, suggestion_reason_table)
TAVO_RECORD_TS(ipc::MenuSuggestion, menu_suggestion_table)
TAVO_RECORD_TS(ipc::SuggestionChip, suggestion_chip_table)
TAVO_RECORD_TS(ipc::UntrackedPhase, untracked_phase_table)
TAVO_RECORD_TS(ipc::UnassignedEntry, unassigned_entry_table)
TAVO_RECORD_TS(ipc::AppSnapshot, app_snapshot_table)
TAVO_RECORD_TS(ipc::MiniTimerRow, mini_timer_row_table)
TAVO_RECORD_TS(ipc::MiniTimerProject, mini_timer_project_table)
TAVO_RECORD_TS(ipc::MiniTimerLabels, mini_timer_labels_table)
TAVO_RECORD_TS(ipc::MiniTimerView, mini_timer_view_table)

#undef TAVO_RECORD_TS

}  // namespace tavo_app::json_fields
