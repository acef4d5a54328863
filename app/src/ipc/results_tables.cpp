#include "ipc/results_tables.hpp"

#include "ipc/results_kinds.hpp"
#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using namespace kinds;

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
