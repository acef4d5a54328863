#pragma once
// The records that commands return and events carry, outside the snapshot. Written only;
// their JSON forms are in results_json.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"
#include "tavo_core/webhook_event.hpp"
#include "zarvo_graph/suite_search/hit_records.hpp"

namespace tavo_app::ipc {

// One time entry as the front end shows it.
struct EntryView {
  std::string id;
  std::optional<std::string> description;
  std::optional<std::string> notes;
  std::optional<std::string> client_id;
  std::optional<std::string> client_name;
  std::optional<std::string> client_color;
  std::optional<std::string> project_id;
  std::optional<std::string> project_name;
  std::optional<Instant> start_time;
  std::optional<Instant> end_time;
  std::int64_t duration_minutes = 0;
  bool is_running = false;
  bool is_manual = false;
  bool billable = false;
  EntryOrigin origin;
  std::optional<std::string> pelu_meeting_uuid;
  std::optional<std::string> invoice_ref;
  std::optional<std::string> invoice_title;
  bool is_invoiced = false;
  std::optional<std::string> draft_invoice_ref;
  double earnings = 0;
  std::string currency_code;
  bool is_ignored = false;
};

// At most 200 matches; truncated when a further match existed.
struct EntrySearchResult {
  std::vector<EntryView> entries;
  bool truncated = false;
};

// A proposed entry for an untracked gap.
struct BackfillProposal {
  Instant start;
  Instant end;
  std::string description;
  std::optional<std::string> suggested_client_id;
  std::optional<std::string> suggested_project_id;
};

// What deleting a project with its entries would do.
struct ProjectDeletePlan {
  std::int64_t delete_count = 0;
  std::int64_t delete_minutes = 0;
  std::int64_t keep_count = 0;
  bool running = false;
};

// One proposed time entry of a day review.
struct DayProposal {
  std::string key;
  ProposalKind kind;
  ProposalSource source;
  Instant start;
  Instant end;
  std::int64_t duration_minutes = 0;
  std::optional<std::string> project_id;
  std::optional<std::string> client_id;
  std::optional<std::string> project_name;
  std::optional<std::string> client_name;
  std::optional<std::string> description;
  std::optional<std::string> app_name;
  std::optional<std::string> entry_id;
  bool invoiced = false;
};

// The review of one day.
struct DayReview {
  std::int32_t day_offset = 0;
  Instant day_start;
  std::string day;
  std::vector<DayProposal> proposals;
  std::int32_t dismissed_count = 0;
  bool capture_enabled = false;
};

// The outcome of booking day-review proposals, with the review built again.
struct ProposalAcceptResult {
  std::int32_t accepted = 0;
  std::int32_t skipped = 0;
  std::int32_t failed = 0;
  std::optional<std::string> error;
  DayReview review;
};

// A project proposed for an entry made from a meeting.
struct MeetingProposal {
  std::string entry_id;
  std::string project_id;
  ProposalSource source;
};

// A stored entry filter.
struct SavedFilter {
  std::string id;
  std::string name;
  std::string chip;
  std::string query;
  std::optional<std::string> client_id;
  Period period;
};

// A webhook's most recent delivery.
struct WebhookLastDelivery {
  tavo_core::DeliveryStatus status;
  std::optional<std::int32_t> response_code;
  std::optional<Instant> at;
};

// One configured webhook; its secret is never sent.
struct WebhookSummary {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> url;
  std::vector<tavo_core::WebhookEvent> events;
  bool is_active = false;
  std::int32_t retry_attempts = 0;
  std::int32_t timeout_ms = 0;
  bool has_secret = false;
  std::optional<Instant> created_at;
  std::optional<Instant> updated_at;
  std::optional<WebhookLastDelivery> last_delivery;
};

// One delivery record.
struct WebhookDeliveryView {
  std::string id;
  std::optional<std::string> webhook_id;
  std::optional<std::string> event;
  std::optional<tavo_core::DeliveryStatus> status;
  std::int32_t attempts = 0;
  std::optional<std::int32_t> response_code;
  std::optional<std::string> response_body;
  std::optional<Instant> created_at;
  std::optional<Instant> last_attempt_at;
  std::optional<Instant> next_retry_at;
};

// One AI coding tool.
struct AgentToolStatus {
  AgentTool tool;
  std::string display_name;
  bool detected = false;
  bool enabled = false;
  std::int32_t idle_minutes = 0;
  std::optional<std::string> config_path;
  std::optional<std::string> error;
};

// The contents of a backup.
struct BackupSummary {
  std::int64_t clients = 0;
  std::int64_t projects = 0;
  std::int64_t entries = 0;
  std::optional<Instant> earliest;
  std::optional<Instant> latest;
  Instant created_at;
  std::string app_version;
  std::string model_version;
};

// A backup file the user picked for restoring.
struct BackupFileInfo {
  std::string path;
  bool encrypted = false;
  BackupSummary summary;
  BackupSource source;
};

// One phone pairing; times in the pairing store's unit (Unix seconds).
struct CompanionPairingView {
  std::string id;
  PairingState state;
  std::optional<std::string> device_name;
  std::int64_t created_at = 0;
  std::int64_t expires_at = 0;
  std::optional<std::int64_t> claimed_at;
  std::optional<std::int64_t> last_seen_at;
  std::optional<std::string> claim_code;
};

// A client in the catalog sent to the phone.
struct PhoneCatalogClient {
  std::string id;
  std::string name;
};

// A project in the catalog sent to the phone.
struct PhoneCatalogProject {
  std::string id;
  std::string name;
  std::optional<std::string> color;
  std::optional<std::string> client_id;
};

// A newer release offered by the update endpoint.
struct UpdateMetadata {
  std::uint32_t rid = 0;
  std::string current_version;
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  std::string raw_json;
};

// The body of the feedback request; absent optional keys are left out.
struct FeedbackSubmission {
  std::string app;
  std::string version;
  std::string kind;
  std::string message;
  std::optional<std::string> email;
  std::optional<std::string> system;
  std::optional<std::string> logs;
};

// A meeting a task is linked to, and an action offered on a search hit (params the JSON text
// of an object): the suite search's own records.
using MeetingRef = zarvo_graph::suite_search::SuiteSearchMeetingRef;
using SuiteAction = zarvo_graph::SuiteSearchAction;

// One palette command.
struct SuiteCommand {
  std::string id;
  std::string action_id;
  SuiteApp app;
  std::string title;
  std::optional<std::string> client;
  std::string params_json;
  bool asks = false;
  bool running = false;
  bool starts_in_background = false;
};

// One alternative of a fact.
struct ChoiceOption {
  std::string value;
  std::string label;
};

// Alternatives for a fact.
struct FactChoice {
  std::vector<ChoiceOption> options;
  std::string value;
  std::optional<std::string> note;
};

// What was understood from a sentence.
struct ProposalFact {
  std::string id;
  std::string label;
  std::string value;
  bool assumed = false;
  std::optional<FactChoice> choice;
};

// An action proposed for a typed sentence; params is the JSON text of an object.
struct SentenceProposal {
  std::string id;
  SuiteApp app;
  std::string action_id;
  std::string title;
  std::vector<ProposalFact> facts;
  std::string params_json;
  bool adjust_in_app = false;
};

// The facts of a suite node by node type ("type": meeting, task, timeEntry, call, contact,
// invoice, expense), and one node found by the suite search (an empty actions list is left
// out): the suite search's own records.
using zarvo_graph::suite_search::CallFacts;
using zarvo_graph::suite_search::ContactFacts;
using zarvo_graph::suite_search::ExpenseFacts;
using zarvo_graph::suite_search::InvoiceFacts;
using zarvo_graph::suite_search::MeetingFacts;
using zarvo_graph::suite_search::TaskFacts;
using zarvo_graph::suite_search::TimeEntryFacts;
using SuiteNodeFacts = zarvo_graph::suite_search::SuiteSearchFacts;
using SuiteSearchHit = zarvo_graph::suite_search::SuiteSearchHit;

// A new pending pairing (expiresAt in Unix seconds).
struct PairingOffer {
  std::string id;
  std::string qr_svg;
  std::int64_t expires_at = 0;
};

// The phone companion's state.
struct CompanionStatus {
  bool enabled = false;
  bool listening = false;
  std::optional<std::uint16_t> port;
  std::optional<std::string> error;
  std::vector<CompanionPairingView> pairings;
  std::uint32_t received_this_session = 0;
};

// How an invoked suite action ended.
struct SuiteActionResult {
  ActionOutcome outcome;
  SuiteApp app;
  std::optional<std::string> line;
};

// Whether palette sentences can be understood; an empty reason is left out.
struct IntentAvailability {
  IntentReadiness state;
  std::optional<std::string> host;
  std::optional<std::string> settings;
  std::optional<std::string> reason;
};

// A written file; null path when the save dialog was closed.
struct SavedPath {
  std::optional<std::string> path;
};

// The result of check_for_updates.
struct UpdateCheck {
  bool available = false;
  std::optional<std::string> version;
  std::optional<std::string> notes;
  std::optional<std::string> message;
};

// The result of test_webhook, which never fails.
struct WebhookTestResult {
  WebhookTestKind kind;
  std::optional<std::int32_t> status_code;
  std::optional<std::string> message;
};

// The result of set_agent_tool_enabled.
struct ToolToggleResult {
  bool ok = false;
  std::optional<std::string> message;
};

// The result of onboarding_complete_setup.
struct SetupResult {
  bool ok = false;
  std::optional<std::string> entry_id;
  std::optional<std::string> error;
};

// Whether the MCP server is registered with one AI client.
struct McpClientStatus {
  McpClient client;
  std::string display_name;
  bool installed = false;
  bool available = false;
  std::string config_path;
};

// The result of mcp_status.
struct McpStatus {
  bool bundled = false;
  std::optional<std::string> runtime_path;
  std::vector<McpClientStatus> clients;
};

// "tavo://alert": texts are translation keys the page looks up.
struct AlertPayload {
  AlertKind kind;
  std::string title_key;
  std::string message_key;
  std::vector<std::string> args;
  std::optional<std::string> prompt_id;
};

// "tavo://toast".
struct ToastPayload {
  ToastKind kind;
  std::string key;
  std::vector<std::string> args;
};

// "panel://shown".
struct PanelShownPayload {
  std::uint64_t open_id = 0;
  PanelOpenReason reason;
  PanelMode mode;
  std::optional<ForegroundApp> foreground;
};

// "panel://hidden".
struct PanelHiddenPayload {
  std::uint64_t open_id = 0;
  PanelHideReason reason;
};

// "panel://open-overlay".
struct PanelOverlayPayload {
  PanelOverlay kind;
  std::optional<std::string> entry_id;
};

// "nudge://hide".
struct NudgeHidePayload {
  std::string nudge_id;
};

// "main://navigate".
struct NavigatePayload {
  MainPage page;
  std::optional<SettingsTab> pane;
  std::optional<std::string> section;
};

// "zarvo://update-progress".
struct UpdateProgressPayload {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  bool installing = false;
};

// A message of the updater's download channel: "Started" with the announced length or none,
// "Progress" with a chunk's length, "Finished".
struct DownloadStarted {
  std::optional<std::uint64_t> content_length;
};
struct DownloadProgress {
  std::uint64_t chunk_length = 0;
};
struct DownloadFinished {};
using DownloadEvent = std::variant<DownloadStarted, DownloadProgress, DownloadFinished>;

}  // namespace tavo_app::ipc
