#include "ipc/results_tables.hpp"

#include "ipc/results_kinds.hpp"
#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using namespace kinds;

const Table<PairingOffer>& pairing_offer_table() {
  using R = PairingOffer;
  static const Table<R> table{"PairingOffer", {
      field<&R::id>("id", text()),
      field<&R::qr_svg>("qrSvg", text()),
      field<&R::expires_at>("expiresAt", int64()),
  }};
  return table;
}

const Table<CompanionStatus>& companion_status_table() {
  using R = CompanionStatus;
  static const Table<R> table{"CompanionStatus", {
      field<&R::enabled>("enabled", flag()),
      field<&R::listening>("listening", flag()),
      field<&R::port>("port", optional(uint16())),
      field<&R::error>("error", optional(text())),
      field<&R::pairings>("pairings", list(record(companion_pairing_view_table))),
      field<&R::received_this_session>("receivedThisSession", uint32()),
  }};
  return table;
}

const Table<SuiteActionResult>& suite_action_result_table() {
  using R = SuiteActionResult;
  static const Table<R> table{"SuiteActionResult", {
      field<&R::outcome>("outcome", enumeration<ActionOutcome>()),
      field<&R::app>("app", enumeration<SuiteApp>()),
      field<&R::line>("line", optional(text())),
  }};
  return table;
}

const Table<IntentAvailability>& intent_availability_table() {
  using R = IntentAvailability;
  static const Table<R> table{"IntentAvailability", {
      field<&R::state>("state", enumeration<IntentReadiness>()),
      field<&R::host>("host", optional(text())),
      field<&R::settings>("settings", optional(text())),
      omitted_when_empty(field<&R::reason>("reason", optional(text()))),
  }};
  return table;
}

const Table<SavedPath>& saved_path_table() {
  using R = SavedPath;
  static const Table<R> table{"SavedPath", {
      field<&R::path>("path", optional(text())),
  }};
  return table;
}

const Table<UpdateCheck>& update_check_table() {
  using R = UpdateCheck;
  static const Table<R> table{"UpdateCheck", {
      field<&R::available>("available", flag()),
      field<&R::version>("version", optional(text())),
      field<&R::notes>("notes", optional(text())),
      field<&R::message>("message", optional(text())),
  }};
  return table;
}

const Table<WebhookTestResult>& webhook_test_result_table() {
  using R = WebhookTestResult;
  static const Table<R> table{"WebhookTestResult", {
      field<&R::kind>("kind", enumeration<WebhookTestKind>()),
      field<&R::status_code>("statusCode", optional(int32())),
      field<&R::message>("message", optional(text())),
  }};
  return table;
}

const Table<ToolToggleResult>& tool_toggle_result_table() {
  using R = ToolToggleResult;
  static const Table<R> table{"ToolToggleResult", {
      field<&R::ok>("ok", flag()),
      field<&R::message>("message", optional(text())),
  }};
  return table;
}

const Table<SetupResult>& setup_result_table() {
  using R = SetupResult;
  static const Table<R> table{"SetupResult", {
      field<&R::ok>("ok", flag()),
      field<&R::entry_id>("entryId", optional(text())),
      field<&R::error>("error", optional(text())),
  }};
  return table;
}

const Table<McpClientStatus>& mcp_client_status_table() {
  using R = McpClientStatus;
  static const Table<R> table{"McpClientStatus", {
      field<&R::client>("client", enumeration<McpClient>()),
      field<&R::display_name>("displayName", text()),
      field<&R::installed>("installed", flag()),
      field<&R::available>("available", flag()),
      field<&R::config_path>("configPath", text()),
  }};
  return table;
}

const Table<McpStatus>& mcp_status_table() {
  using R = McpStatus;
  static const Table<R> table{"McpStatus", {
      field<&R::bundled>("bundled", flag()),
      field<&R::runtime_path>("runtimePath", optional(text())),
      field<&R::clients>("clients", list(record(mcp_client_status_table))),
  }};
  return table;
}

const Table<AlertPayload>& alert_payload_table() {
  using R = AlertPayload;
  static const Table<R> table{"AlertPayload", {
      field<&R::kind>("kind", enumeration<AlertKind>()),
      field<&R::title_key>("titleKey", text()),
      field<&R::message_key>("messageKey", text()),
      field<&R::args>("args", list(text())),
      field<&R::prompt_id>("promptId", optional(text())),
  }};
  return table;
}

const Table<ToastPayload>& toast_payload_table() {
  using R = ToastPayload;
  static const Table<R> table{"ToastPayload", {
      field<&R::kind>("kind", enumeration<ToastKind>()),
      field<&R::key>("key", text()),
      field<&R::args>("args", list(text())),
  }};
  return table;
}

const Table<PanelShownPayload>& panel_shown_payload_table() {
  using R = PanelShownPayload;
  static const Table<R> table{"PanelShownPayload", {
      field<&R::open_id>("openId", uint64()),
      field<&R::reason>("reason", enumeration<PanelOpenReason>()),
      field<&R::mode>("mode", enumeration<PanelMode>()),
      field<&R::foreground>("foreground", optional(record(tables::foreground_app_table))),
  }};
  return table;
}

const Table<PanelHiddenPayload>& panel_hidden_payload_table() {
  using R = PanelHiddenPayload;
  static const Table<R> table{"PanelHiddenPayload", {
      field<&R::open_id>("openId", uint64()),
      field<&R::reason>("reason", enumeration<PanelHideReason>()),
  }};
  return table;
}

const Table<PanelOverlayPayload>& panel_overlay_payload_table() {
  using R = PanelOverlayPayload;
  static const Table<R> table{"PanelOverlayPayload", {
      field<&R::kind>("kind", enumeration<PanelOverlay>()),
      field<&R::entry_id>("entryId", optional(text())),
  }};
  return table;
}

const Table<NudgeHidePayload>& nudge_hide_payload_table() {
  using R = NudgeHidePayload;
  static const Table<R> table{"NudgeHidePayload", {
      field<&R::nudge_id>("nudgeId", text()),
  }};
  return table;
}

const Table<NavigatePayload>& navigate_payload_table() {
  using R = NavigatePayload;
  static const Table<R> table{"NavigatePayload", {
      field<&R::page>("page", enumeration<MainPage>()),
      field<&R::pane>("pane", optional(enumeration<SettingsTab>())),
      field<&R::section>("section", optional(text())),
  }};
  return table;
}

const Table<UpdateProgressPayload>& update_progress_payload_table() {
  using R = UpdateProgressPayload;
  static const Table<R> table{"UpdateProgressPayload", {
      field<&R::downloaded>("downloaded", uint64()),
      field<&R::total>("total", optional(uint64())),
      field<&R::installing>("installing", flag()),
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

}  // namespace

Kind<SuiteNodeFacts> kinds::node_facts() {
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
                              },
                              nullptr,
                              "({ type: 'meeting' } & MeetingFacts) | ({ type: 'task' } & TaskFacts) | "
                              "({ type: 'timeEntry' } & TimeEntryFacts) | ({ type: 'call' } & CallFacts) | "
                              "({ type: 'contact' } & ContactFacts) | ({ type: 'invoice' } & InvoiceFacts) | "
                              "({ type: 'expense' } & ExpenseFacts)"};
}

}  // namespace tavo_app::ipc::tables
