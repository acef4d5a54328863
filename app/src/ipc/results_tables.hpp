#pragma once
// The field tables of the command results and event payloads.

#include "json/json_fields.hpp"
#include "tavo_app/ipc/results.hpp"

namespace tavo_app::ipc::tables {

const json_fields::Table<EntryView>& entry_view_table();
const json_fields::Table<EntrySearchResult>& entry_search_result_table();
const json_fields::Table<BackfillProposal>& backfill_proposal_table();
const json_fields::Table<ProjectDeletePlan>& project_delete_plan_table();
const json_fields::Table<DayProposal>& day_proposal_table();
const json_fields::Table<DayReview>& day_review_table();
const json_fields::Table<ProposalAcceptResult>& proposal_accept_result_table();
const json_fields::Table<MeetingProposal>& meeting_proposal_table();
const json_fields::Table<SavedFilter>& saved_filter_table();
const json_fields::Table<WebhookLastDelivery>& webhook_last_delivery_table();
const json_fields::Table<WebhookSummary>& webhook_summary_table();
const json_fields::Table<WebhookDeliveryView>& webhook_delivery_view_table();
const json_fields::Table<AgentToolStatus>& agent_tool_status_table();
const json_fields::Table<BackupSummary>& backup_summary_table();
const json_fields::Table<BackupFileInfo>& backup_file_info_table();
const json_fields::Table<CompanionPairingView>& companion_pairing_view_table();
const json_fields::Table<PhoneCatalogClient>& phone_catalog_client_table();
const json_fields::Table<PhoneCatalogProject>& phone_catalog_project_table();
const json_fields::Table<UpdateMetadata>& update_metadata_table();
const json_fields::Table<FeedbackSubmission>& feedback_submission_table();
const json_fields::Table<MeetingRef>& meeting_ref_table();
const json_fields::Table<SuiteAction>& suite_action_table();
const json_fields::Table<SuiteCommand>& suite_command_table();
const json_fields::Table<ChoiceOption>& choice_option_table();
const json_fields::Table<FactChoice>& fact_choice_table();
const json_fields::Table<ProposalFact>& proposal_fact_table();
const json_fields::Table<SentenceProposal>& sentence_proposal_table();
const json_fields::Table<MeetingFacts>& meeting_facts_table();
const json_fields::Table<TaskFacts>& task_facts_table();
const json_fields::Table<TimeEntryFacts>& time_entry_facts_table();
const json_fields::Table<CallFacts>& call_facts_table();
const json_fields::Table<ContactFacts>& contact_facts_table();
const json_fields::Table<InvoiceFacts>& invoice_facts_table();
const json_fields::Table<ExpenseFacts>& expense_facts_table();
const json_fields::Table<SuiteSearchHit>& suite_search_hit_table();
const json_fields::Table<PairingOffer>& pairing_offer_table();
const json_fields::Table<CompanionStatus>& companion_status_table();
const json_fields::Table<SuiteActionResult>& suite_action_result_table();
const json_fields::Table<IntentAvailability>& intent_availability_table();
const json_fields::Table<SavedPath>& saved_path_table();
const json_fields::Table<UpdateCheck>& update_check_table();
const json_fields::Table<WebhookTestResult>& webhook_test_result_table();
const json_fields::Table<ToolToggleResult>& tool_toggle_result_table();
const json_fields::Table<SetupResult>& setup_result_table();
const json_fields::Table<McpClientStatus>& mcp_client_status_table();
const json_fields::Table<McpStatus>& mcp_status_table();
const json_fields::Table<AlertPayload>& alert_payload_table();
const json_fields::Table<ToastPayload>& toast_payload_table();
const json_fields::Table<PanelShownPayload>& panel_shown_payload_table();
const json_fields::Table<PanelHiddenPayload>& panel_hidden_payload_table();
const json_fields::Table<PanelOverlayPayload>& panel_overlay_payload_table();
const json_fields::Table<NudgeHidePayload>& nudge_hide_payload_table();
const json_fields::Table<NavigatePayload>& navigate_payload_table();
const json_fields::Table<UpdateProgressPayload>& update_progress_payload_table();

}  // namespace tavo_app::ipc::tables
