#include "tavo_app/ipc/results_json.hpp"

#include "ipc/results_tables.hpp"

namespace tavo_app::ipc {

using namespace json_fields;
using namespace tables;

namespace {

// The entry lists are written straight from their rows, without a JSON value in between;
// the text is the same.
template <class V>
std::string emitted(const Kind<V>& kind, const V& value) {
  std::string out;
  emit_value(kind, out, value);
  return out;
}

}  // namespace

std::string result_text(const EntryView& value) { return emitted(record(entry_view_table), value); }

std::string result_text(const EntrySearchResult& value) { return emitted(record(entry_search_result_table), value); }

std::string result_text(const BackfillProposal& value) { return json_fields::compact(write_with(backfill_proposal_table(), value)); }

std::string result_text(const ProjectDeletePlan& value) { return json_fields::compact(write_with(project_delete_plan_table(), value)); }

std::string result_text(const DayProposal& value) { return json_fields::compact(write_with(day_proposal_table(), value)); }

std::string result_text(const DayReview& value) { return json_fields::compact(write_with(day_review_table(), value)); }

std::string result_text(const ProposalAcceptResult& value) { return json_fields::compact(write_with(proposal_accept_result_table(), value)); }

std::string result_text(const MeetingProposal& value) { return json_fields::compact(write_with(meeting_proposal_table(), value)); }

std::string result_text(const SavedFilter& value) { return json_fields::compact(write_with(saved_filter_table(), value)); }

std::string result_text(const WebhookSummary& value) { return json_fields::compact(write_with(webhook_summary_table(), value)); }

std::string result_text(const WebhookDeliveryView& value) { return json_fields::compact(write_with(webhook_delivery_view_table(), value)); }

std::string result_text(const AgentToolStatus& value) { return json_fields::compact(write_with(agent_tool_status_table(), value)); }

std::string result_text(const BackupFileInfo& value) { return json_fields::compact(write_with(backup_file_info_table(), value)); }

std::string result_text(const CompanionPairingView& value) { return json_fields::compact(write_with(companion_pairing_view_table(), value)); }

std::string result_text(const PhoneCatalogClient& value) { return json_fields::compact(write_with(phone_catalog_client_table(), value)); }

std::string result_text(const PhoneCatalogProject& value) { return json_fields::compact(write_with(phone_catalog_project_table(), value)); }

std::string result_text(const UpdateMetadata& value) { return json_fields::compact(write_with(update_metadata_table(), value)); }

std::string result_text(const FeedbackSubmission& value) { return json_fields::compact(write_with(feedback_submission_table(), value)); }

std::string result_text(const SuiteAction& value) { return json_fields::compact(write_with(suite_action_table(), value)); }

std::string result_text(const SuiteCommand& value) { return json_fields::compact(write_with(suite_command_table(), value)); }

std::string result_text(const SentenceProposal& value) { return json_fields::compact(write_with(sentence_proposal_table(), value)); }

std::string result_text(const SuiteSearchHit& value) { return json_fields::compact(write_with(suite_search_hit_table(), value)); }

std::string result_text(const PairingOffer& value) { return json_fields::compact(write_with(pairing_offer_table(), value)); }

std::string result_text(const CompanionStatus& value) { return json_fields::compact(write_with(companion_status_table(), value)); }

std::string result_text(const SuiteActionResult& value) { return json_fields::compact(write_with(suite_action_result_table(), value)); }

std::string result_text(const IntentAvailability& value) { return json_fields::compact(write_with(intent_availability_table(), value)); }

std::string result_text(const SavedPath& value) { return json_fields::compact(write_with(saved_path_table(), value)); }

std::string result_text(const UpdateCheck& value) { return json_fields::compact(write_with(update_check_table(), value)); }

std::string result_text(const WebhookTestResult& value) { return json_fields::compact(write_with(webhook_test_result_table(), value)); }

std::string result_text(const ToolToggleResult& value) { return json_fields::compact(write_with(tool_toggle_result_table(), value)); }

std::string result_text(const SetupResult& value) { return json_fields::compact(write_with(setup_result_table(), value)); }

std::string result_text(const McpClientStatus& value) { return json_fields::compact(write_with(mcp_client_status_table(), value)); }

std::string result_text(const McpStatus& value) { return json_fields::compact(write_with(mcp_status_table(), value)); }

std::string result_text(const AlertPayload& value) { return json_fields::compact(write_with(alert_payload_table(), value)); }

std::string result_text(const ToastPayload& value) { return json_fields::compact(write_with(toast_payload_table(), value)); }

std::string result_text(const PanelShownPayload& value) { return json_fields::compact(write_with(panel_shown_payload_table(), value)); }

std::string result_text(const PanelHiddenPayload& value) { return json_fields::compact(write_with(panel_hidden_payload_table(), value)); }

std::string result_text(const PanelOverlayPayload& value) { return json_fields::compact(write_with(panel_overlay_payload_table(), value)); }

std::string result_text(const NudgeHidePayload& value) { return json_fields::compact(write_with(nudge_hide_payload_table(), value)); }

std::string result_text(const NavigatePayload& value) { return json_fields::compact(write_with(navigate_payload_table(), value)); }

std::string result_text(const UpdateProgressPayload& value) { return json_fields::compact(write_with(update_progress_payload_table(), value)); }

std::string result_text(const std::vector<EntryView>& values) {
  // Room for the rows as they mostly come, so a long list's text is not copied while it grows;
  // room that is never written takes no memory.
  constexpr std::size_t kRowBytes = 512;
  std::string out;
  out.reserve(values.size() * kRowBytes + 2);
  emit_value(list(record(entry_view_table)), out, values);
  return out;
}

std::string result_text(const std::vector<MeetingProposal>& values) { return json_fields::compact(list(record(meeting_proposal_table)).write(values)); }

std::string result_text(const std::vector<SavedFilter>& values) { return json_fields::compact(list(record(saved_filter_table)).write(values)); }

std::string result_text(const std::vector<WebhookSummary>& values) { return json_fields::compact(list(record(webhook_summary_table)).write(values)); }

std::string result_text(const std::vector<WebhookDeliveryView>& values) { return json_fields::compact(list(record(webhook_delivery_view_table)).write(values)); }

std::string result_text(const std::vector<AgentToolStatus>& values) { return json_fields::compact(list(record(agent_tool_status_table)).write(values)); }

std::string result_text(const std::vector<SuiteSearchHit>& values) {
  Json out = Json::array();
  for (const auto& hit : values) out.push_back(write_with(suite_search_hit_table(), hit));
  return json_fields::compact(out);
}

std::string result_text(const std::vector<SuiteCommand>& values) { return json_fields::compact(list(record(suite_command_table)).write(values)); }

std::string result_text(const std::vector<SentenceProposal>& values) { return json_fields::compact(list(record(sentence_proposal_table)).write(values)); }

std::string result_text(const std::vector<PhoneCatalogClient>& values) { return json_fields::compact(list(record(phone_catalog_client_table)).write(values)); }

std::string result_text(const std::vector<PhoneCatalogProject>& values) { return json_fields::compact(list(record(phone_catalog_project_table)).write(values)); }

std::string result_text(const std::optional<EntryView>& value) { return emitted(optional(record(entry_view_table)), value); }

std::string result_text(const std::optional<BackupFileInfo>& value) { return json_fields::compact(optional(record(backup_file_info_table)).write(value)); }

std::string result_text(const std::optional<UpdateMetadata>& value) { return json_fields::compact(optional(record(update_metadata_table)).write(value)); }

std::string result_text(DeleteOutcome outcome) { return json_fields::compact(Json(std::string(enum_text(outcome)))); }

std::string result_text(const DownloadEvent& event) {
  struct Writer {
    Json operator()(const DownloadStarted& e) const {
      return Json{{"event", "Started"}, {"data", {{"contentLength", e.content_length ? Json(*e.content_length) : Json(nullptr)}}}};
    }
    Json operator()(const DownloadProgress& e) const { return Json{{"event", "Progress"}, {"data", {{"chunkLength", e.chunk_length}}}}; }
    Json operator()(const DownloadFinished&) const { return Json{{"event", "Finished"}}; }
  };
  return json_fields::compact(std::visit(Writer{}, event));
}

std::string result_text(const tavo_core::calc::report::ReportData& report) { return compact(Json(report)); }

std::string close_requested_payload_text() { return "null"; }

}  // namespace tavo_app::ipc
