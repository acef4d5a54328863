// Command results and event payloads as the front end receives them.
#include <gtest/gtest.h>

#include <cmath>

#include "tavo_app/ipc/results_json.hpp"
#include "ipc/results_tables.hpp"
#include "json/json_fields.hpp"

using namespace tavo_app::ipc;

namespace {

Instant march_second_at(unsigned hour, unsigned minute) { return *Instant::from_civil(2026, 3, 2, hour, minute, 0); }

TEST(IpcResults, EntryResultsWriteEveryKeyWithNulls) {
  EntryView entry;
  entry.id = "e1";
  entry.start_time = march_second_at(9, 0);
  entry.duration_minutes = 30;
  entry.origin = EntryOrigin::import_;
  entry.earnings = std::nan("");
  entry.currency_code = "EUR";
  EXPECT_EQ(result_text(entry),
            R"({"id":"e1","description":null,"notes":null,"clientId":null,"clientName":null,"clientColor":null,"projectId":null,)"
            R"("projectName":null,"startTime":"2026-03-02T09:00:00Z","endTime":null,"durationMinutes":30,"isRunning":false,)"
            R"("isManual":false,"billable":false,"origin":"import","peluMeetingUuid":null,"invoiceRef":null,"invoiceTitle":null,)"
            R"("isInvoiced":false,"draftInvoiceRef":null,"earnings":null,"currencyCode":"EUR","isIgnored":false})");
  EXPECT_EQ(result_text(std::optional<EntryView>()), "null");
  EXPECT_EQ(result_text(std::vector<EntryView>{}), "[]");
  EXPECT_EQ(result_text(EntrySearchResult{{}, true}), R"({"entries":[],"truncated":true})");
  EXPECT_EQ(result_text(DeleteOutcome::archived), R"("archived")");
  EXPECT_EQ(result_text(ProjectDeletePlan{3, 90, 1, true}), R"({"deleteCount":3,"deleteMinutes":90,"keepCount":1,"running":true})");
  EXPECT_EQ(result_text(SavedFilter{"f", "n", "c", "q", std::nullopt, Period::this_week}),
            R"({"id":"f","name":"n","chip":"c","query":"q","clientId":null,"period":"thisWeek"})");
}

TEST(IpcResults, DayReviewResults) {
  DayProposal proposal;
  proposal.key = "k1";
  proposal.kind = ProposalKind::ai_session;
  proposal.source = ProposalSource::pelu_client;
  proposal.start = march_second_at(8, 0);
  proposal.end = march_second_at(9, 0);
  proposal.duration_minutes = 60;
  DayReview review{-1, march_second_at(0, 0), "2026-03-02", {proposal}, 2, true};
  EXPECT_EQ(result_text(ProposalAcceptResult{1, 0, 0, std::nullopt, review}),
            R"({"accepted":1,"skipped":0,"failed":0,"error":null,"review":{"dayOffset":-1,"dayStart":"2026-03-02T00:00:00Z",)"
            R"("day":"2026-03-02","proposals":[{"key":"k1","kind":"aiSession","source":"peluClient","start":"2026-03-02T08:00:00Z",)"
            R"("end":"2026-03-02T09:00:00Z","durationMinutes":60,"projectId":null,"clientId":null,"projectName":null,"clientName":null,)"
            R"("description":null,"appName":null,"entryId":null,"invoiced":false}],"dismissedCount":2,"captureEnabled":true}})");
}

TEST(IpcResults, IntegrationResults) {
  WebhookSummary hook;
  hook.id = "w1";
  hook.events = {tavo_core::WebhookEvent::TimeEntryStarted};
  hook.has_secret = true;
  EXPECT_EQ(result_text(std::vector<WebhookSummary>{hook}),
            R"([{"id":"w1","name":null,"url":null,"events":["time_entry_started"],"isActive":false,"retryAttempts":0,"timeoutMs":0,)"
            R"("hasSecret":true,"createdAt":null,"updatedAt":null,"lastDelivery":null}])");
  EXPECT_EQ(result_text(std::optional<BackupFileInfo>()), "null");
  EXPECT_EQ(result_text(BackupFileInfo{"/b.tavobackup", true, BackupSummary{1, 2, 3, std::nullopt, march_second_at(1, 0), march_second_at(2, 0), "0.19.2", "5"}, BackupSource::macos}),
            R"({"path":"/b.tavobackup","encrypted":true,"summary":{"clients":1,"projects":2,"entries":3,"earliest":null,)"
            R"("latest":"2026-03-02T01:00:00Z","createdAt":"2026-03-02T02:00:00Z","appVersion":"0.19.2","modelVersion":"5"},"source":"macos"})");
  EXPECT_EQ(result_text(UpdateMetadata{7, "0.19.2", "0.20.0", std::nullopt, std::nullopt, R"({"b":1,"a":[true]})"}),
            R"({"rid":7,"currentVersion":"0.19.2","version":"0.20.0","date":null,"body":null,"rawJson":{"a":[true],"b":1}})");
  EXPECT_EQ(result_text(FeedbackSubmission{"tavo", "0.19.2", "bug", "broken", std::nullopt, "Linux", std::nullopt}),
            R"({"app":"tavo","version":"0.19.2","kind":"bug","message":"broken","system":"Linux"})");
  EXPECT_EQ(result_text(FeedbackSubmission{"tavo", "1", "idea", "m", "a@b", "s", "l"}),
            R"({"app":"tavo","version":"1","kind":"idea","message":"m","email":"a@b","system":"s","logs":"l"})");
  EXPECT_EQ(result_text(CompanionStatus{true, false, std::nullopt, std::nullopt, {}, 0}),
            R"({"enabled":true,"listening":false,"port":null,"error":null,"pairings":[],"receivedThisSession":0})");
  CompanionPairingView pairing{"p", PairingState::waiting, std::nullopt, 100, 700, std::nullopt, std::nullopt, "123"};
  EXPECT_EQ(result_text(PairingOffer{"p", "<svg/>", 700}), R"({"id":"p","qrSvg":"<svg/>","expiresAt":700})");
  EXPECT_EQ(result_text(CompanionStatus{true, true, 4711, std::nullopt, {pairing}, 3}),
            R"({"enabled":true,"listening":true,"port":4711,"error":null,"pairings":[{"id":"p","state":"waiting","deviceName":null,)"
            R"("createdAt":100,"expiresAt":700,"claimedAt":null,"lastSeenAt":null,"claimCode":"123"}],"receivedThisSession":3})");
  EXPECT_EQ(result_text(WebhookTestResult{WebhookTestKind::invalid_url, std::nullopt, std::nullopt}), R"({"kind":"invalidUrl","statusCode":null,"message":null})");
  EXPECT_EQ(result_text(SavedPath{}), R"({"path":null})");
  McpClientStatus vscode{McpClient::vscode, std::string(mcp_client_display_name(McpClient::vscode)), false, true, "/c.json"};
  EXPECT_EQ(result_text(McpStatus{true, std::nullopt, {vscode}}),
            R"({"bundled":true,"runtimePath":null,"clients":[{"client":"vscode","displayName":"VS Code","installed":false,"available":true,"configPath":"/c.json"}]})");
}

// A key left out while empty is left out the same way by every writer of its record, and the
// page's type marks it as one that may be missing.
TEST(IpcResults, AKeyLeftOutWhileEmptyIsLeftOutByEveryWriterAndTypedAsMaybeMissing) {
  namespace jf = tavo_app::json_fields;
  const auto kind = jf::record(tables::suite_search_hit_table);
  SuiteSearchHit hit{"Aufgabe", zarvo_graph::SuiteApp::Pelu, "zarvo:pelu/task/1", "Call back", TaskFacts{false, std::nullopt, std::nullopt}, std::nullopt, {}};
  for (const bool with_action : {false, true}) {
    if (with_action) hit.actions = {SuiteAction{"a.b", "Do", std::nullopt, "Do", "{}"}};
    std::string emitted;
    kind.emit(emitted, hit);
    EXPECT_EQ(emitted, jf::compact(kind.write(hit))) << with_action;
    EXPECT_EQ(emitted.find(R"("actions")") != std::string::npos, with_action) << emitted;
  }
  const std::string ts = jf::ts_interface(tables::suite_search_hit_table(), false);
  EXPECT_NE(ts.find("  actions?: SuiteAction[];"), std::string::npos) << ts;
  EXPECT_NE(ts.find("  deepLink: string | null;"), std::string::npos) << ts;
}

TEST(IpcResults, SuiteResultsLeaveOutOnlyWhatTheyMay) {
  SuiteSearchHit hit{"Aufgabe", zarvo_graph::SuiteApp::Pelu, "zarvo:pelu/task/1", "Call back", TaskFacts{false, std::nullopt, std::nullopt}, std::nullopt, {}};
  EXPECT_EQ(result_text(hit),
            R"({"kind":"Aufgabe","app":"pelu","urn":"zarvo:pelu/task/1","title":"Call back","facts":{"type":"task","done":false,"assignee":null,"meeting":null},"deepLink":null})");
  hit.facts = ContactFacts{std::nullopt, std::nullopt, true};
  hit.actions = {SuiteAction{"a.b", "Do", std::nullopt, "Do", R"({"b":2,"a":1})"}};
  EXPECT_EQ(result_text(std::vector<SuiteSearchHit>{hit}),
            R"([{"kind":"Aufgabe","app":"pelu","urn":"zarvo:pelu/task/1","title":"Call back","facts":{"type":"contact","status":null,"observedAt":null,"vuxRunning":true},)"
            R"("deepLink":null,"actions":[{"actionId":"a.b","title":"Do","titleDe":null,"titleEn":"Do","params":{"a":1,"b":2}}]}])");
  hit.facts = InvoiceFacts{"R-1", "Acme", std::nullopt, "EUR", std::nullopt, "open"};
  EXPECT_NE(result_text(hit).find(R"("facts":{"type":"invoice","number":"R-1","customer":"Acme","grossCents":null,)"), std::string::npos);
  EXPECT_EQ(result_text(IntentAvailability{IntentReadiness::needs_model, std::nullopt, "Settings › AI sessions", std::nullopt}),
            R"({"state":"needsModel","host":null,"settings":"Settings › AI sessions"})");
  EXPECT_EQ(result_text(SuiteActionResult{ActionOutcome::timer_running, SuiteApp::tavo, "running"}), R"({"outcome":"timerRunning","app":"tavo","line":"running"})");
  ProposalFact fact{"f", "Client", "Acme", true, std::nullopt};
  EXPECT_EQ(result_text(std::vector<SentenceProposal>{SentenceProposal{"s", SuiteApp::ranvo, "invoice.create", "Invoice", {fact}, "{}", false}}),
            R"([{"id":"s","app":"ranvo","actionId":"invoice.create","title":"Invoice","facts":[{"id":"f","label":"Client","value":"Acme","assumed":true,"choice":null}],"params":{},"adjustInApp":false}])");
}

TEST(IpcResults, WritingNeverFailsOnBytesThatAreNotUtf8) {
  EXPECT_EQ(result_text(NudgeHidePayload{std::string("n\xff") + "1"}), std::string("{\"nudgeId\":\"n\xEF\xBF\xBD") + "1\"}");
}

TEST(IpcResults, ReportWithoutComparisonOrOpenWork) {
  tavo_core::calc::report::ReportData report;
  const auto text = result_text(report);
  EXPECT_NE(text.find(R"("previousKpis":null)"), std::string::npos);
  EXPECT_NE(text.find(R"("openItems":{"openMinutes":0,"totalsByCurrency":[],"oldestDays":null,"aging":null})"), std::string::npos);
  EXPECT_NE(text.find(R"("kpis":{"totalMinutes":0,"billableMinutes":0,"earningsByCurrency":[],"billableShare":0.0,"effectiveRate":null})"), std::string::npos);
  EXPECT_NE(text.find(R"("compareStart":null,"compareEnd":null,"granularity":null)"), std::string::npos);
}

TEST(IpcResults, DownloadMessagesAndEvents) {
  EXPECT_EQ(result_text(DownloadEvent{DownloadStarted{}}), R"({"event":"Started","data":{"contentLength":null}})");
  EXPECT_EQ(result_text(DownloadEvent{DownloadProgress{512}}), R"({"event":"Progress","data":{"chunkLength":512}})");
  EXPECT_EQ(result_text(DownloadEvent{DownloadFinished{}}), R"({"event":"Finished"})");
  EXPECT_EQ(result_text(AlertPayload{AlertKind::info, "t", "m", {}, std::nullopt}), R"({"kind":"info","titleKey":"t","messageKey":"m","args":[],"promptId":null})");
  EXPECT_EQ(result_text(ToastPayload{ToastKind::success, "k", {"1"}}), R"({"kind":"success","key":"k","args":["1"]})");
  EXPECT_EQ(result_text(PanelShownPayload{4, PanelOpenReason::tray_double, PanelMode::window, std::nullopt}),
            R"({"openId":4,"reason":"trayDouble","mode":"window","foreground":null})");
  EXPECT_EQ(result_text(PanelShownPayload{4, PanelOpenReason::hotkey, PanelMode::popover, ForegroundApp{"code", "Code", march_second_at(9, 0)}}),
            R"({"openId":4,"reason":"hotkey","mode":"popover","foreground":{"platformKey":"code","displayName":"Code","at":"2026-03-02T09:00:00Z"}})");
  EXPECT_EQ(result_text(PanelHiddenPayload{4, PanelHideReason::tray_menu}), R"({"openId":4,"reason":"trayMenu"})");
  EXPECT_EQ(result_text(PanelOverlayPayload{PanelOverlay::edit_entry, "e1"}), R"({"kind":"editEntry","entryId":"e1"})");
  EXPECT_EQ(result_text(NudgeHidePayload{"n1"}), R"({"nudgeId":"n1"})");
  EXPECT_EQ(result_text(NavigatePayload{MainPage::einstellungen, std::nullopt, std::nullopt}), R"({"page":"einstellungen","pane":null,"section":null})");
  EXPECT_EQ(result_text(UpdateProgressPayload{100, std::nullopt, false}), R"({"downloaded":100,"total":null,"installing":false})");
  EXPECT_EQ(close_requested_payload_text(), "null");
}

}  // namespace
