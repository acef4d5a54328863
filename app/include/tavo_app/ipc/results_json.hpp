#pragma once
// JSON texts of the command results and event payloads: compact, every key in record order,
// null for an absent value, except where a record says it leaves a key out (FeedbackSubmission,
// SuiteSearchHit `actions`, IntentAvailability `reason`).

#include <optional>
#include <string>
#include <vector>

#include "tavo_app/ipc/results.hpp"

namespace tavo_app::ipc {

std::string result_text(const EntryView& value);
std::string result_text(const EntrySearchResult& value);
std::string result_text(const BackfillProposal& value);
std::string result_text(const ProjectDeletePlan& value);
std::string result_text(const DayProposal& value);
std::string result_text(const DayReview& value);
std::string result_text(const ProposalAcceptResult& value);
std::string result_text(const MeetingProposal& value);
std::string result_text(const SavedFilter& value);
std::string result_text(const WebhookSummary& value);
std::string result_text(const WebhookDeliveryView& value);
std::string result_text(const AgentToolStatus& value);
std::string result_text(const BackupFileInfo& value);
std::string result_text(const CompanionPairingView& value);
std::string result_text(const PhoneCatalogClient& value);
std::string result_text(const PhoneCatalogProject& value);
std::string result_text(const UpdateMetadata& value);
std::string result_text(const FeedbackSubmission& value);
std::string result_text(const SuiteAction& value);
std::string result_text(const SuiteCommand& value);
std::string result_text(const SentenceProposal& value);
std::string result_text(const SuiteSearchHit& value);
std::string result_text(const PairingOffer& value);
std::string result_text(const CompanionStatus& value);
std::string result_text(const SuiteActionResult& value);
std::string result_text(const IntentAvailability& value);
std::string result_text(const SavedPath& value);
std::string result_text(const UpdateCheck& value);
std::string result_text(const WebhookTestResult& value);
std::string result_text(const ToolToggleResult& value);
std::string result_text(const SetupResult& value);
std::string result_text(const McpClientStatus& value);
std::string result_text(const McpStatus& value);
std::string result_text(const AlertPayload& value);
std::string result_text(const ToastPayload& value);
std::string result_text(const PanelShownPayload& value);
std::string result_text(const PanelHiddenPayload& value);
std::string result_text(const PanelOverlayPayload& value);
std::string result_text(const NudgeHidePayload& value);
std::string result_text(const NavigatePayload& value);
std::string result_text(const UpdateProgressPayload& value);

// Lists, in list order; [] for none.
std::string result_text(const std::vector<EntryView>& values);
std::string result_text(const std::vector<MeetingProposal>& values);
std::string result_text(const std::vector<SavedFilter>& values);
std::string result_text(const std::vector<WebhookSummary>& values);
std::string result_text(const std::vector<WebhookDeliveryView>& values);
std::string result_text(const std::vector<AgentToolStatus>& values);
std::string result_text(const std::vector<SuiteSearchHit>& values);
std::string result_text(const std::vector<SuiteCommand>& values);
std::string result_text(const std::vector<SentenceProposal>& values);
std::string result_text(const std::vector<PhoneCatalogClient>& values);
std::string result_text(const std::vector<PhoneCatalogProject>& values);

// get_entry, backup_pick_file and the updater check: null when there is none.
std::string result_text(const std::optional<EntryView>& value);
std::string result_text(const std::optional<BackupFileInfo>& value);
std::string result_text(const std::optional<UpdateMetadata>& value);

// delete_client, delete_project, delete_project_and_entries: the bare JSON string.
std::string result_text(DeleteOutcome outcome);

// get_report: the report of the calculations in its own JSON form.
std::string result_text(const tavo_core::calc::report::ReportData& report);

// One message of the updater's download channel.
std::string result_text(const DownloadEvent& event);

// The payload of "main://close-requested": JSON null.
std::string close_requested_payload_text();

}  // namespace tavo_app::ipc
