#include "ipc/results_tables.hpp"

#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc::tables {

namespace {

using namespace json_fields;

// JSON text of a value, written as that value (objects with their keys in byte order); text
// that does not parse is written as null.
Kind<std::string> json_text_value() {
  return Kind<std::string>{read_text, [](const std::string& text) {
                             Tree parsed = Tree::parse(text, nullptr, /*allow_exceptions=*/false);
                             if (parsed.is_discarded()) return Json(nullptr);
                             return Json(parsed);
                           }};
}

Kind<tavo_core::WebhookEvent> webhook_event() {
  return Kind<tavo_core::WebhookEvent>{[](const Tree&) -> Decoded<tavo_core::WebhookEvent> {
                                         return tavo_core::err(DecodeError{"webhook events are only written here"});
                                       },
                                       [](const tavo_core::WebhookEvent& event) { return Json(std::string(event.name())); }};
}

Kind<SuiteNodeFacts> node_facts();

}  // namespace

const Table<EntryView>& entry_view_table() {
  using R = EntryView;
  static const Table<R> table{"EntryView", {
      field("id", &R::id, text()),
      field("description", &R::description, optional(text())),
      field("notes", &R::notes, optional(text())),
      field("clientId", &R::client_id, optional(text())),
      field("clientName", &R::client_name, optional(text())),
      field("clientColor", &R::client_color, optional(text())),
      field("projectId", &R::project_id, optional(text())),
      field("projectName", &R::project_name, optional(text())),
      field("startTime", &R::start_time, optional(instant())),
      field("endTime", &R::end_time, optional(instant())),
      field("durationMinutes", &R::duration_minutes, int64()),
      field("isRunning", &R::is_running, flag()),
      field("isManual", &R::is_manual, flag()),
      field("billable", &R::billable, flag()),
      field("origin", &R::origin, enumeration<EntryOrigin>()),
      field("peluMeetingUuid", &R::pelu_meeting_uuid, optional(text())),
      field("invoiceRef", &R::invoice_ref, optional(text())),
      field("invoiceTitle", &R::invoice_title, optional(text())),
      field("isInvoiced", &R::is_invoiced, flag()),
      field("draftInvoiceRef", &R::draft_invoice_ref, optional(text())),
      field("earnings", &R::earnings, decimal()),
      field("currencyCode", &R::currency_code, text()),
      field("isIgnored", &R::is_ignored, flag()),
  }};
  return table;
}

const Table<EntrySearchResult>& entry_search_result_table() {
  using R = EntrySearchResult;
  static const Table<R> table{"EntrySearchResult", {
      field("entries", &R::entries, list(record(entry_view_table))),
      field("truncated", &R::truncated, flag()),
  }};
  return table;
}

const Table<BackfillProposal>& backfill_proposal_table() {
  using R = BackfillProposal;
  static const Table<R> table{"BackfillProposal", {
      field("start", &R::start, instant()),
      field("end", &R::end, instant()),
      field("description", &R::description, text()),
      field("suggestedClientId", &R::suggested_client_id, optional(text())),
      field("suggestedProjectId", &R::suggested_project_id, optional(text())),
  }};
  return table;
}

const Table<ProjectDeletePlan>& project_delete_plan_table() {
  using R = ProjectDeletePlan;
  static const Table<R> table{"ProjectDeletePlan", {
      field("deleteCount", &R::delete_count, int64()),
      field("deleteMinutes", &R::delete_minutes, int64()),
      field("keepCount", &R::keep_count, int64()),
      field("running", &R::running, flag()),
  }};
  return table;
}

const Table<DayProposal>& day_proposal_table() {
  using R = DayProposal;
  static const Table<R> table{"DayProposal", {
      field("key", &R::key, text()),
      field("kind", &R::kind, enumeration<ProposalKind>()),
      field("source", &R::source, enumeration<ProposalSource>()),
      field("start", &R::start, instant()),
      field("end", &R::end, instant()),
      field("durationMinutes", &R::duration_minutes, int64()),
      field("projectId", &R::project_id, optional(text())),
      field("clientId", &R::client_id, optional(text())),
      field("projectName", &R::project_name, optional(text())),
      field("clientName", &R::client_name, optional(text())),
      field("description", &R::description, optional(text())),
      field("appName", &R::app_name, optional(text())),
      field("entryId", &R::entry_id, optional(text())),
      field("invoiced", &R::invoiced, flag()),
  }};
  return table;
}

const Table<DayReview>& day_review_table() {
  using R = DayReview;
  static const Table<R> table{"DayReview", {
      field("dayOffset", &R::day_offset, int32()),
      field("dayStart", &R::day_start, instant()),
      field("day", &R::day, text()),
      field("proposals", &R::proposals, list(record(day_proposal_table))),
      field("dismissedCount", &R::dismissed_count, int32()),
      field("captureEnabled", &R::capture_enabled, flag()),
  }};
  return table;
}

const Table<ProposalAcceptResult>& proposal_accept_result_table() {
  using R = ProposalAcceptResult;
  static const Table<R> table{"ProposalAcceptResult", {
      field("accepted", &R::accepted, int32()),
      field("skipped", &R::skipped, int32()),
      field("failed", &R::failed, int32()),
      field("error", &R::error, optional(text())),
      field("review", &R::review, record(day_review_table)),
  }};
  return table;
}

const Table<MeetingProposal>& meeting_proposal_table() {
  using R = MeetingProposal;
  static const Table<R> table{"MeetingProposal", {
      field("entryId", &R::entry_id, text()),
      field("projectId", &R::project_id, text()),
      field("source", &R::source, enumeration<ProposalSource>()),
  }};
  return table;
}

const Table<SavedFilter>& saved_filter_table() {
  using R = SavedFilter;
  static const Table<R> table{"SavedFilter", {
      field("id", &R::id, text()),
      field("name", &R::name, text()),
      field("chip", &R::chip, text()),
      field("query", &R::query, text()),
      field("clientId", &R::client_id, optional(text())),
      field("period", &R::period, enumeration<Period>()),
  }};
  return table;
}

const Table<WebhookLastDelivery>& webhook_last_delivery_table() {
  using R = WebhookLastDelivery;
  static const Table<R> table{"WebhookLastDelivery", {
      field("status", &R::status, enumeration<tavo_core::DeliveryStatus>()),
      field("responseCode", &R::response_code, optional(int32())),
      field("at", &R::at, optional(instant())),
  }};
  return table;
}

const Table<WebhookSummary>& webhook_summary_table() {
  using R = WebhookSummary;
  static const Table<R> table{"WebhookSummary", {
      field("id", &R::id, text()),
      field("name", &R::name, optional(text())),
      field("url", &R::url, optional(text())),
      field("events", &R::events, list(webhook_event())),
      field("isActive", &R::is_active, flag()),
      field("retryAttempts", &R::retry_attempts, int32()),
      field("timeoutMs", &R::timeout_ms, int32()),
      field("hasSecret", &R::has_secret, flag()),
      field("createdAt", &R::created_at, optional(instant())),
      field("updatedAt", &R::updated_at, optional(instant())),
      field("lastDelivery", &R::last_delivery, optional(record(webhook_last_delivery_table))),
  }};
  return table;
}

const Table<WebhookDeliveryView>& webhook_delivery_view_table() {
  using R = WebhookDeliveryView;
  static const Table<R> table{"WebhookDeliveryView", {
      field("id", &R::id, text()),
      field("webhookId", &R::webhook_id, optional(text())),
      field("event", &R::event, optional(text())),
      field("status", &R::status, optional(enumeration<tavo_core::DeliveryStatus>())),
      field("attempts", &R::attempts, int32()),
      field("responseCode", &R::response_code, optional(int32())),
      field("responseBody", &R::response_body, optional(text())),
      field("createdAt", &R::created_at, optional(instant())),
      field("lastAttemptAt", &R::last_attempt_at, optional(instant())),
      field("nextRetryAt", &R::next_retry_at, optional(instant())),
  }};
  return table;
}

const Table<AgentToolStatus>& agent_tool_status_table() {
  using R = AgentToolStatus;
  static const Table<R> table{"AgentToolStatus", {
      field("tool", &R::tool, enumeration<AgentTool>()),
      field("displayName", &R::display_name, text()),
      field("detected", &R::detected, flag()),
      field("enabled", &R::enabled, flag()),
      field("idleMinutes", &R::idle_minutes, int32()),
      field("configPath", &R::config_path, optional(text())),
      field("error", &R::error, optional(text())),
  }};
  return table;
}

const Table<BackupSummary>& backup_summary_table() {
  using R = BackupSummary;
  static const Table<R> table{"BackupSummary", {
      field("clients", &R::clients, int64()),
      field("projects", &R::projects, int64()),
      field("entries", &R::entries, int64()),
      field("earliest", &R::earliest, optional(instant())),
      field("latest", &R::latest, optional(instant())),
      field("createdAt", &R::created_at, instant()),
      field("appVersion", &R::app_version, text()),
      field("modelVersion", &R::model_version, text()),
  }};
  return table;
}

const Table<BackupFileInfo>& backup_file_info_table() {
  using R = BackupFileInfo;
  static const Table<R> table{"BackupFileInfo", {
      field("path", &R::path, text()),
      field("encrypted", &R::encrypted, flag()),
      field("summary", &R::summary, record(backup_summary_table)),
      field("source", &R::source, enumeration<BackupSource>()),
  }};
  return table;
}

const Table<CompanionPairingView>& companion_pairing_view_table() {
  using R = CompanionPairingView;
  static const Table<R> table{"CompanionPairingView", {
      field("id", &R::id, text()),
      field("state", &R::state, enumeration<PairingState>()),
      field("deviceName", &R::device_name, optional(text())),
      field("createdAt", &R::created_at, int64()),
      field("expiresAt", &R::expires_at, int64()),
      field("claimedAt", &R::claimed_at, optional(int64())),
      field("lastSeenAt", &R::last_seen_at, optional(int64())),
      field("claimCode", &R::claim_code, optional(text())),
  }};
  return table;
}

const Table<PhoneCatalogClient>& phone_catalog_client_table() {
  using R = PhoneCatalogClient;
  static const Table<R> table{"PhoneCatalogClient", {
      field("id", &R::id, text()),
      field("name", &R::name, text()),
  }};
  return table;
}

const Table<PhoneCatalogProject>& phone_catalog_project_table() {
  using R = PhoneCatalogProject;
  static const Table<R> table{"PhoneCatalogProject", {
      field("id", &R::id, text()),
      field("name", &R::name, text()),
      field("color", &R::color, optional(text())),
      field("clientId", &R::client_id, optional(text())),
  }};
  return table;
}

const Table<UpdateMetadata>& update_metadata_table() {
  using R = UpdateMetadata;
  static const Table<R> table{"UpdateMetadata", {
      field("rid", &R::rid, uint32()),
      field("currentVersion", &R::current_version, text()),
      field("version", &R::version, text()),
      field("date", &R::date, optional(text())),
      field("body", &R::body, optional(text())),
      field("rawJson", &R::raw_json, json_text_value()),
  }};
  return table;
}

const Table<FeedbackSubmission>& feedback_submission_table() {
  using R = FeedbackSubmission;
  static const Table<R> table{"FeedbackSubmission", {
      field("app", &R::app, text()),
      field("version", &R::version, text()),
      field("kind", &R::kind, text()),
      field("message", &R::message, text()),
      field("email", &R::email, optional(text())),
      field("system", &R::system, optional(text())),
      field("logs", &R::logs, optional(text())),
  }};
  return table;
}

const Table<MeetingRef>& meeting_ref_table() {
  using R = MeetingRef;
  static const Table<R> table{"MeetingRef", {
      field("urn", &R::urn, text()),
      field("title", &R::title, optional(text())),
      field("start", &R::start, optional(text())),
  }};
  return table;
}

const Table<SuiteAction>& suite_action_table() {
  using R = SuiteAction;
  static const Table<R> table{"SuiteAction", {
      field("actionId", &R::action_id, text()),
      field("title", &R::title, text()),
      field("titleDe", &R::title_de, optional(text())),
      field("titleEn", &R::title_en, optional(text())),
      field("params", &R::params_json, json_text_value()),
  }};
  return table;
}

const Table<SuiteCommand>& suite_command_table() {
  using R = SuiteCommand;
  static const Table<R> table{"SuiteCommand", {
      field("id", &R::id, text()),
      field("actionId", &R::action_id, text()),
      field("app", &R::app, enumeration<SuiteApp>()),
      field("title", &R::title, text()),
      field("client", &R::client, optional(text())),
      field("paramsJson", &R::params_json, text()),
      field("asks", &R::asks, flag()),
      field("running", &R::running, flag()),
      field("startsInBackground", &R::starts_in_background, flag()),
  }};
  return table;
}

const Table<ChoiceOption>& choice_option_table() {
  using R = ChoiceOption;
  static const Table<R> table{"ChoiceOption", {
      field("value", &R::value, text()),
      field("label", &R::label, text()),
  }};
  return table;
}

const Table<FactChoice>& fact_choice_table() {
  using R = FactChoice;
  static const Table<R> table{"FactChoice", {
      field("options", &R::options, list(record(choice_option_table))),
      field("value", &R::value, text()),
      field("note", &R::note, optional(text())),
  }};
  return table;
}

const Table<ProposalFact>& proposal_fact_table() {
  using R = ProposalFact;
  static const Table<R> table{"ProposalFact", {
      field("id", &R::id, text()),
      field("label", &R::label, text()),
      field("value", &R::value, text()),
      field("assumed", &R::assumed, flag()),
      field("choice", &R::choice, optional(record(fact_choice_table))),
  }};
  return table;
}

const Table<SentenceProposal>& sentence_proposal_table() {
  using R = SentenceProposal;
  static const Table<R> table{"SentenceProposal", {
      field("id", &R::id, text()),
      field("app", &R::app, enumeration<SuiteApp>()),
      field("actionId", &R::action_id, text()),
      field("title", &R::title, text()),
      field("facts", &R::facts, list(record(proposal_fact_table))),
      field("params", &R::params_json, json_text_value()),
      field("adjustInApp", &R::adjust_in_app, flag()),
  }};
  return table;
}

const Table<MeetingFacts>& meeting_facts_table() {
  using R = MeetingFacts;
  static const Table<R> table{"MeetingFacts", {
      field("start", &R::start, optional(text())),
      field("durationSeconds", &R::duration_seconds, optional(int64())),
      field("attendeeCount", &R::attendee_count, uint64()),
  }};
  return table;
}

const Table<TaskFacts>& task_facts_table() {
  using R = TaskFacts;
  static const Table<R> table{"TaskFacts", {
      field("done", &R::done, flag()),
      field("assignee", &R::assignee, optional(text())),
      field("meeting", &R::meeting, optional(record(meeting_ref_table))),
  }};
  return table;
}

const Table<TimeEntryFacts>& time_entry_facts_table() {
  using R = TimeEntryFacts;
  static const Table<R> table{"TimeEntryFacts", {
      field("project", &R::project, optional(text())),
      field("client", &R::client, optional(text())),
      field("start", &R::start, optional(text())),
      field("durationMinutes", &R::duration_minutes, optional(int64())),
  }};
  return table;
}

const Table<CallFacts>& call_facts_table() {
  using R = CallFacts;
  static const Table<R> table{"CallFacts", {
      field("start", &R::start, optional(text())),
      field("durationSeconds", &R::duration_seconds, optional(int64())),
      field("participantCount", &R::participant_count, uint64()),
  }};
  return table;
}

const Table<ContactFacts>& contact_facts_table() {
  using R = ContactFacts;
  static const Table<R> table{"ContactFacts", {
      field("status", &R::status, optional(enumeration<Presence>())),
      field("observedAt", &R::observed_at, optional(text())),
      field("vuxRunning", &R::vux_running, flag()),
  }};
  return table;
}

const Table<InvoiceFacts>& invoice_facts_table() {
  using R = InvoiceFacts;
  static const Table<R> table{"InvoiceFacts", {
      field("number", &R::number, optional(text())),
      field("customer", &R::customer, optional(text())),
      field("grossCents", &R::gross_cents, optional(int64())),
      field("currencyCode", &R::currency_code, optional(text())),
      field("issueDate", &R::issue_date, optional(text())),
      field("state", &R::state, optional(text())),
  }};
  return table;
}

const Table<ExpenseFacts>& expense_facts_table() {
  using R = ExpenseFacts;
  static const Table<R> table{"ExpenseFacts", {
      field("vendor", &R::vendor, optional(text())),
      field("grossCents", &R::gross_cents, optional(int64())),
      field("currencyCode", &R::currency_code, optional(text())),
      field("date", &R::date, optional(text())),
  }};
  return table;
}

const Table<SuiteSearchHit>& suite_search_hit_table() {
  using R = SuiteSearchHit;
  static const Table<R> table{"SuiteSearchHit", {
      field("kind", &R::kind, text()),
      field("app", &R::app, enumeration<SuiteApp>()),
      field("urn", &R::urn, text()),
      field("title", &R::title, text()),
      field("facts", &R::facts, node_facts()),
      field("deepLink", &R::deep_link, optional(text())),
      field("actions", &R::actions, list(record(suite_action_table))),
  }};
  return table;
}

const Table<PairingOffer>& pairing_offer_table() {
  using R = PairingOffer;
  static const Table<R> table{"PairingOffer", {
      field("id", &R::id, text()),
      field("qrSvg", &R::qr_svg, text()),
      field("expiresAt", &R::expires_at, int64()),
  }};
  return table;
}

const Table<CompanionStatus>& companion_status_table() {
  using R = CompanionStatus;
  static const Table<R> table{"CompanionStatus", {
      field("enabled", &R::enabled, flag()),
      field("listening", &R::listening, flag()),
      field("port", &R::port, optional(uint16())),
      field("error", &R::error, optional(text())),
      field("pairings", &R::pairings, list(record(companion_pairing_view_table))),
      field("receivedThisSession", &R::received_this_session, uint32()),
  }};
  return table;
}

const Table<SuiteActionResult>& suite_action_result_table() {
  using R = SuiteActionResult;
  static const Table<R> table{"SuiteActionResult", {
      field("outcome", &R::outcome, enumeration<ActionOutcome>()),
      field("app", &R::app, enumeration<SuiteApp>()),
      field("line", &R::line, optional(text())),
  }};
  return table;
}

const Table<IntentAvailability>& intent_availability_table() {
  using R = IntentAvailability;
  static const Table<R> table{"IntentAvailability", {
      field("state", &R::state, enumeration<IntentReadiness>()),
      field("host", &R::host, optional(text())),
      field("settings", &R::settings, optional(text())),
      field("reason", &R::reason, optional(text())),
  }};
  return table;
}

const Table<SavedPath>& saved_path_table() {
  using R = SavedPath;
  static const Table<R> table{"SavedPath", {
      field("path", &R::path, optional(text())),
  }};
  return table;
}

const Table<UpdateCheck>& update_check_table() {
  using R = UpdateCheck;
  static const Table<R> table{"UpdateCheck", {
      field("available", &R::available, flag()),
      field("version", &R::version, optional(text())),
      field("notes", &R::notes, optional(text())),
      field("message", &R::message, optional(text())),
  }};
  return table;
}

const Table<WebhookTestResult>& webhook_test_result_table() {
  using R = WebhookTestResult;
  static const Table<R> table{"WebhookTestResult", {
      field("kind", &R::kind, enumeration<WebhookTestKind>()),
      field("statusCode", &R::status_code, optional(int32())),
      field("message", &R::message, optional(text())),
  }};
  return table;
}

const Table<ToolToggleResult>& tool_toggle_result_table() {
  using R = ToolToggleResult;
  static const Table<R> table{"ToolToggleResult", {
      field("ok", &R::ok, flag()),
      field("message", &R::message, optional(text())),
  }};
  return table;
}

const Table<SetupResult>& setup_result_table() {
  using R = SetupResult;
  static const Table<R> table{"SetupResult", {
      field("ok", &R::ok, flag()),
      field("entryId", &R::entry_id, optional(text())),
      field("error", &R::error, optional(text())),
  }};
  return table;
}

const Table<McpClientStatus>& mcp_client_status_table() {
  using R = McpClientStatus;
  static const Table<R> table{"McpClientStatus", {
      field("client", &R::client, enumeration<McpClient>()),
      field("displayName", &R::display_name, text()),
      field("installed", &R::installed, flag()),
      field("available", &R::available, flag()),
      field("configPath", &R::config_path, text()),
  }};
  return table;
}

const Table<McpStatus>& mcp_status_table() {
  using R = McpStatus;
  static const Table<R> table{"McpStatus", {
      field("bundled", &R::bundled, flag()),
      field("runtimePath", &R::runtime_path, optional(text())),
      field("clients", &R::clients, list(record(mcp_client_status_table))),
  }};
  return table;
}

const Table<AlertPayload>& alert_payload_table() {
  using R = AlertPayload;
  static const Table<R> table{"AlertPayload", {
      field("kind", &R::kind, enumeration<AlertKind>()),
      field("titleKey", &R::title_key, text()),
      field("messageKey", &R::message_key, text()),
      field("args", &R::args, list(text())),
      field("promptId", &R::prompt_id, optional(text())),
  }};
  return table;
}

const Table<ToastPayload>& toast_payload_table() {
  using R = ToastPayload;
  static const Table<R> table{"ToastPayload", {
      field("kind", &R::kind, enumeration<ToastKind>()),
      field("key", &R::key, text()),
      field("args", &R::args, list(text())),
  }};
  return table;
}

const Table<PanelShownPayload>& panel_shown_payload_table() {
  using R = PanelShownPayload;
  static const Table<R> table{"PanelShownPayload", {
      field("openId", &R::open_id, uint64()),
      field("reason", &R::reason, enumeration<PanelOpenReason>()),
      field("mode", &R::mode, enumeration<PanelMode>()),
      field("foreground", &R::foreground, optional(record(tables::foreground_app_table))),
  }};
  return table;
}

const Table<PanelHiddenPayload>& panel_hidden_payload_table() {
  using R = PanelHiddenPayload;
  static const Table<R> table{"PanelHiddenPayload", {
      field("openId", &R::open_id, uint64()),
      field("reason", &R::reason, enumeration<PanelHideReason>()),
  }};
  return table;
}

const Table<PanelOverlayPayload>& panel_overlay_payload_table() {
  using R = PanelOverlayPayload;
  static const Table<R> table{"PanelOverlayPayload", {
      field("kind", &R::kind, enumeration<PanelOverlay>()),
      field("entryId", &R::entry_id, optional(text())),
  }};
  return table;
}

const Table<NudgeHidePayload>& nudge_hide_payload_table() {
  using R = NudgeHidePayload;
  static const Table<R> table{"NudgeHidePayload", {
      field("nudgeId", &R::nudge_id, text()),
  }};
  return table;
}

const Table<NavigatePayload>& navigate_payload_table() {
  using R = NavigatePayload;
  static const Table<R> table{"NavigatePayload", {
      field("page", &R::page, enumeration<MainPage>()),
      field("pane", &R::pane, optional(enumeration<SettingsTab>())),
      field("section", &R::section, optional(text())),
  }};
  return table;
}

const Table<UpdateProgressPayload>& update_progress_payload_table() {
  using R = UpdateProgressPayload;
  static const Table<R> table{"UpdateProgressPayload", {
      field("downloaded", &R::downloaded, uint64()),
      field("total", &R::total, optional(uint64())),
      field("installing", &R::installing, flag()),
  }};
  return table;
}

namespace {

template <class F>
Json tagged(const char* type, const Table<F>& table, const F& facts) {
  Json out = Json::object();
  out["type"] = type;
  const Json fields = write_with(table, facts);
  for (const auto& [key, value] : fields.items()) out[key] = value;
  return out;
}

Kind<SuiteNodeFacts> node_facts() {
  return Kind<SuiteNodeFacts>{[](const Tree&) -> Decoded<SuiteNodeFacts> { return tavo_core::err(DecodeError{"node facts are only written"}); },
                              [](const SuiteNodeFacts& facts) {
                                struct Writer {
                                  Json operator()(const MeetingFacts& f) const { return tagged("meeting", meeting_facts_table(), f); }
                                  Json operator()(const TaskFacts& f) const { return tagged("task", task_facts_table(), f); }
                                  Json operator()(const TimeEntryFacts& f) const { return tagged("timeEntry", time_entry_facts_table(), f); }
                                  Json operator()(const CallFacts& f) const { return tagged("call", call_facts_table(), f); }
                                  Json operator()(const ContactFacts& f) const { return tagged("contact", contact_facts_table(), f); }
                                  Json operator()(const InvoiceFacts& f) const { return tagged("invoice", invoice_facts_table(), f); }
                                  Json operator()(const ExpenseFacts& f) const { return tagged("expense", expense_facts_table(), f); }
                                };
                                return std::visit(Writer{}, facts);
                              }};
}

}  // namespace

}  // namespace tavo_app::ipc::tables
