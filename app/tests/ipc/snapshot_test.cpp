// The snapshot's JSON form: every key in order, null for absent values, and a text that
// reads back to the same snapshot.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>

#include "json/json_fields.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"

using namespace tavo_app::ipc;
using nlohmann::ordered_json;

namespace {

Instant at(unsigned hour, unsigned minute, std::uint32_t nanos = 0) { return *Instant::from_civil(2026, 3, 2, hour, minute, 0, nanos); }

// A snapshot with every optional part present.
AppSnapshot full_snapshot() {
  AppSnapshot s;
  s.revision = 7;
  s.data_revision = 3;
  s.now = at(9, 30, 250'000'000);
  s.app_version = "0.19.2";
  s.app_build = "42";
  s.currency_code = "EUR";
  RunningPart part{"e1", at(9, 0), true, 85, {15, tavo_core::RoundingMode::up}};
  RunningTimer timer;
  timer.entry_id = "e1";
  timer.started_at = at(9, 0);
  timer.description = "Design";
  timer.client_id = "c1";
  timer.billable = true;
  timer.last_heartbeat = at(9, 29);
  s.timers = {timer};
  s.today = LiveTotal{60, 85, "EUR", {part}};
  s.panel.period = Period::all_time;
  s.panel.totals = s.today;
  s.panel.clients = {PanelClient{"c1", "Acme", "#FF0000", "EUR", s.today, {PanelProject{"p1", "c1", "Web", s.today, {"e1"}}}, true}};
  s.panel.highlight = EntryHighlight{"e1", "c1", std::nullopt, at(9, 31)};
  s.panel.clients_error = "load failed";
  s.timeline.day_start = at(0, 0);
  s.timeline.day_end = *Instant::from_civil(2026, 3, 3, 0, 0, 0);
  s.timeline.window = {at(8, 0), at(18, 0)};
  s.timeline.hour_ticks = {at(9, 0), at(10, 0)};
  tavo_core::calc::day_timeline::TimelineBlock block;
  block.entry_id = "e1";
  block.start = at(9, 0);
  block.end = at(9, 30);
  block.running = true;
  block.project_id = "p1";
  s.timeline.blocks = {block};
  s.timeline.gaps = {{at(8, 0), at(9, 0)}};
  s.timeline.segments = {{at(8, 0), at(8, 30), {"Editor"}, {"main.cpp"}}};
  s.timeline.tracked_seconds = 1800;
  s.suggestion = MenuSuggestion{"p1", "Web", "c1", "Acme", std::nullopt, SuggestionReason{SuggestionReasonKind::app, "Editor", "editor", std::nullopt, 12}};
  s.chips = {SuggestionChip{"p1", "Web", "c1", "Acme", "#00FF00"}};
  s.untracked = UntrackedPhase{at(8, 0), at(8, 5), 85};
  s.unassigned = std::vector<UnassignedEntry>{UnassignedEntry{"e2", std::nullopt, at(7, 0), at(7, 30), 30, EntryOrigin::pelu, "m-1", std::nullopt}};
  s.onboarding = OnboardingState{true, tavo_app::state::OnboardingPhase::tray_hint};
  s.nudge = NudgeRequest{"n1", NudgeKind::ai_session, at(8, 0), at(9, 0), NudgeSuggestion{"c1", "p1", "Web"}, "Editor",
                         ReviewSummary{30, 2}, AISessionSummary{"e3", "c1", "p1", "Web", at(6, 0), at(7, 0), 60, 42, true}, 120,
                         NudgeSurface::panel_card};
  s.recovery = RecoveryPrompt{"r1", at(6, 0), {RecoveryOrphan{"e4", at(6, 0), std::nullopt}}};
  s.idle_recovery = IdleRecoveryPrompt{"i1", at(9, 10), 20, {IdleRecoveryItem{"e1", at(9, 0)}}};
  s.last_error = "oops";
  s.status.icon_state = IconState::running;
  s.status.dot_colors = {"#FF0000"};
  s.shell.composited = false;
  s.shell.update_available = "0.20.0";
  s.shell.hotkey = HotkeyState{"Ctrl+Alt+T", "Ctrl+Alt+T", HotkeyStatus::active_portal, "via portal", "Ctrl+Alt+T", true};
  s.backup = BackupStatus{at(3, 0), true, true, false, BackupFailure{at(2, 0), "disk full"}};
  s.recent_project_ids = {"p1", "p2"};
  s.internal_hint_dismissed = true;
  s.suite = SuiteStatus{true, false, at(1, 0), {AgentTool::codex}};
  return s;
}

TEST(SnapshotJson, WritesAll26KeysInOrderAndNullForAbsentParts) {
  const auto written = ordered_json::parse(snapshot_text(AppSnapshot{}));
  std::vector<std::string> keys;
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  const std::vector<std::string> expected = {"revision", "dataRevision", "now", "appVersion", "appBuild", "settings", "currencyCode",
                                             "timers", "today", "panel", "timeline", "suggestion", "chips", "untracked", "unassigned",
                                             "onboarding", "nudge", "recovery", "idleRecovery", "lastError", "status", "shell",
                                             "backup", "recentProjectIds", "internalHintDismissed", "suite"};
  EXPECT_EQ(keys, expected);
  for (const char* key : {"suggestion", "untracked", "nudge", "recovery", "idleRecovery", "lastError"}) EXPECT_TRUE(written[key].is_null()) << key;
  EXPECT_EQ(written["timers"].dump(), "[]");
  EXPECT_EQ(written["today"].dump(), R"({"baseMinutes":0,"baseEarnings":0.0,"currencyCode":"","running":[]})");
  EXPECT_EQ(written["panel"]["range"].dump(), R"({"start":null,"end":null})");
  EXPECT_EQ(written["backup"].dump(), R"({"lastBackupAt":null,"encrypted":false,"folderReachable":false,"busy":false,"lastFailure":null})");
  EXPECT_EQ(written["shell"]["composited"].dump(), "null");
  EXPECT_EQ(written["shell"]["updateAvailable"].dump(), "null");
  EXPECT_EQ(written["shell"]["updateChannel"], "none");
  EXPECT_EQ(written["onboarding"].dump(), R"({"completed":false,"phase":"quickTrack"})");
}

TEST(SnapshotJson, TextReadsBackToTheSameSnapshot) {
  for (const AppSnapshot& snapshot : {AppSnapshot{}, full_snapshot()}) {
    const std::string text = snapshot_text(snapshot);
    auto read = read_snapshot(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(snapshot_text(*read), text);
  }
}

// The text is written straight from the records; it must be the very bytes of the JSON value's
// compact text, for texts that need escapes, are not ASCII or not UTF-8, and for doubles of
// every form.
TEST(SnapshotJson, TextIsTheCompactTextOfTheJsonValue) {
  const auto tree_text = [](const AppSnapshot& snapshot) { return tavo_app::json_fields::compact(snapshot_json(snapshot)); };
  EXPECT_EQ(snapshot_text(AppSnapshot{}), tree_text(AppSnapshot{}));
  EXPECT_EQ(snapshot_text(full_snapshot()), tree_text(full_snapshot()));

  const std::string texts[] = {
      "quote \" backslash \\ slash / newline \n tab \t return \r backspace \b feed \f",
      std::string("control \x01\x1f and delete \x7f and nul ") + std::string(1, '\0') + " inside",
      "Zürich — 東京 😀 ﬁ",
      "broken \xff\xfe, cut \xc3, overlong \xc0\xaf, surrogate \xed\xa0\x80, past the end \xf4\x90\x80\x80",
      "",
  };
  const double numbers[] = {0.0, -0.0, 0.1, 1.0 / 3, 85, 1e21, 1e-7, 123456789.125, -2.5e-300, 1.7976931348623157e308,
                            5e-324, 1.2345678901234568e20, 0.0001, std::nan(""), INFINITY, -INFINITY};
  for (const auto& text : texts) {
    for (double number : numbers) {
      AppSnapshot s = full_snapshot();
      s.currency_code = text;
      s.last_error = text;
      s.timers[0].description = text;
      std::vector<UnassignedEntry> unassigned = s.unassigned.items();
      unassigned[0].description = text;
      s.unassigned = std::move(unassigned);
      s.panel.clients[0].name = text;
      s.timeline.segments[0].top_titles = {text, text};
      s.today.base_earnings = number;
      s.today.running[0].hourly_rate = number;
      s.panel.clients[0].projects[0].totals.base_earnings = number;
      s.panel.totals.running[0].hourly_rate = number;
      ASSERT_EQ(snapshot_text(s), tree_text(s)) << text << " / " << number;
    }
  }
}

TEST(SnapshotJson, RecordsAreWrittenWithTheirKeysInOrder) {
  const auto s = ordered_json::parse(snapshot_text(full_snapshot()));
  EXPECT_EQ(s["timers"][0].dump(),
            R"({"entryId":"e1","startedAt":"2026-03-02T09:00:00Z","description":"Design","projectId":null,"projectName":null,)"
            R"("clientId":"c1","clientName":null,"clientColor":null,"billable":true,"isAgentSession":false,"lastHeartbeat":"2026-03-02T09:29:00Z"})");
  EXPECT_EQ(s["today"]["running"][0].dump(),
            R"({"entryId":"e1","startedAt":"2026-03-02T09:00:00Z","billable":true,"hourlyRate":85.0,"rounding":{"incrementMinutes":15,"mode":"up"}})");
  EXPECT_EQ(s["nudge"]["aiSession"].dump(),
            R"({"entryId":"e3","clientId":"c1","projectId":"p1","projectName":"Web","start":"2026-03-02T06:00:00Z","end":"2026-03-02T07:00:00Z",)"
            R"("wallclockMinutes":60,"activeMinutes":42,"choiceAvailable":true})");
  EXPECT_EQ(s["recovery"]["orphans"][0]["lastHeartbeat"].dump(), "null");
  EXPECT_EQ(s["unassigned"][0]["origin"], "pelu");
  EXPECT_EQ(s["suggestion"]["reason"].dump(), R"({"kind":"app","appName":"Editor","appKey":"editor","iconDataUrl":null,"untrackedMinutes":12})");
  EXPECT_EQ(s["suite"].dump(), R"({"peluInstalled":true,"ranvoInstalled":false,"ranvoSyncFailedAt":"2026-03-02T01:00:00Z","agentHooksBroken":["codex"]})");
  EXPECT_EQ(s["now"], "2026-03-02T09:30:00.250Z");
  EXPECT_EQ(s["shell"]["hotkey"]["status"], "activePortal");
  EXPECT_EQ(s["shell"]["firstWeekday"], 2);
}

TEST(SnapshotJson, NonFiniteEarningsAreWrittenAsNullAndReadBack) {
  AppSnapshot snapshot;
  snapshot.today.base_earnings = std::nan("");
  const std::string text = snapshot_text(snapshot);
  EXPECT_NE(text.find(R"("baseEarnings":null)"), std::string::npos);
  auto read = read_snapshot(text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(std::isnan(read->today.base_earnings));
}

// A float field takes any JSON number: one beyond a double's range reads as an infinity, one
// below it as zero, and an unknown member may hold one too.
TEST(SnapshotJson, NumbersBeyondADoublesRangeAreReadNotRefused) {
  const std::string written = snapshot_text(full_snapshot());
  const std::string base = R"("baseEarnings":85.0)";
  const std::string rate = R"("hourlyRate":85.0)";
  ASSERT_NE(written.find(base), std::string::npos);
  ASSERT_NE(written.find(rate), std::string::npos);
  std::string text = written;
  text.replace(text.find(base), base.size(), R"("baseEarnings":1e400)");
  text.replace(text.find(rate), rate.size(), R"("hourlyRate":-1E+400)");
  text = "{\"future\":[2e-999,1e99999]," + text.substr(1);
  auto read = read_snapshot(text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->today.base_earnings, INFINITY);
  EXPECT_EQ(read->today.running[0].hourly_rate, -INFINITY);
  EXPECT_EQ(read->panel.clients[0].name, "Acme");

  std::string small = written;
  small.replace(small.find(base), base.size(), R"("baseEarnings":1e-400)");
  auto tiny = read_snapshot(small);
  ASSERT_TRUE(tiny) << tiny.error();
  EXPECT_EQ(tiny->today.base_earnings, 0.0);

  // An integer field still wants an integer.
  std::string whole = written;
  whole.replace(whole.find(R"("revision":7)"), 12, R"("revision":1e400)");
  auto refused = read_snapshot(whole);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("invalid type: floating point `inf`, expected u64", 0), 0u) << refused.error();
}

TEST(SnapshotJson, ReadingSkipsUnknownKeysAndTakesMissingOptionalsAsNull) {
  auto document = ordered_json::parse(snapshot_text(full_snapshot()));
  document.erase("lastError");
  document["extra"] = {1, 2};
  document["panel"]["clients"][0]["future"] = {{"x", nullptr}};
  document["nudge"].erase("review");
  auto read = read_snapshot(document.dump());
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(read->last_error);
  EXPECT_FALSE(read->nudge->review);
  EXPECT_EQ(read->panel.clients[0].name, "Acme");
}

TEST(SnapshotJson, SkippedMembersDoNotCountAgainstTheNestingLimit) {
  const std::string written = snapshot_text(full_snapshot());
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string deep_objects = [] {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "{\"a\":";
    return text + "1" + std::string(300, '}');
  }();
  for (const auto& value : {deep, deep_objects}) {
    // An unknown key at the top and one inside a nested record.
    const std::string top = "{\"future\":" + value + "," + written.substr(1);
    auto read = read_snapshot(top);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->panel.clients[0].name, "Acme");
    const std::string nested_at = "\"panel\":{";
    const auto at = written.find(nested_at);
    ASSERT_NE(at, std::string::npos);
    const std::string inner = written.substr(0, at + nested_at.size()) + "\"future\":" + value + "," + written.substr(at + nested_at.size());
    auto inner_read = read_snapshot(inner);
    ASSERT_TRUE(inner_read) << inner_read.error();
  }
  // Skipped does not mean unchecked: the skipped value must still be well-formed JSON.
  auto broken = read_snapshot("{\"future\":" + std::string(200, '[') + std::string(199, ']') + "," + written.substr(1));
  ASSERT_FALSE(broken);
}

TEST(SnapshotJson, UnreadableTextsNameTheFirstFault) {
  const auto written = snapshot_text(AppSnapshot{});
  auto without = [&](const char* key) {
    auto d = ordered_json::parse(written);
    d.erase(key);
    return d.dump();
  };
  auto with = [&](const char* key, ordered_json value) {
    auto d = ordered_json::parse(written);
    d[key] = std::move(value);
    return d.dump();
  };
  struct Case {
    std::string text;
    std::string starts;
  };
  const Case cases[] = {
      {without("revision"), "missing field `revision` at line 1 column"},
      {without("chips"), "missing field `chips` at line 1 column"},
      {with("revision", -1), "invalid value: integer `-1`, expected u64"},
      {with("now", nullptr), "invalid type: null, expected an RFC 3339 formatted date and time string"},
      {with("status", "x"), "invalid type: string \"x\", expected struct StatusItem"},
      {with("onboarding", {{"completed", true}, {"phase", "done"}}),
       "unknown variant `done`, expected one of `quickTrack`, `nudge`, `timeline`, `drag`, `trayHint`, `setup`"},
      {"null", "invalid type: null, expected struct AppSnapshot at line 1 column 4"},
      {"{\"revision\":1,\"revision\":2}", "duplicate field `revision` at line 1 column 24"},
      {"", "EOF while parsing a value at line 1 column 1"},
      {written + std::string(1, '\0') + "{}", "trailing characters at line 1 column"},
      {std::string(1, '\0') + written, "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    auto read = read_snapshot(c.text);
    ASSERT_FALSE(read) << c.starts;
    EXPECT_EQ(read.error().substr(0, c.starts.size()), c.starts);
  }
  auto d = ordered_json::parse(written);
  d["shell"]["miniTimer"]["availability"] = "NoDisplay";
  EXPECT_FALSE(read_snapshot(d.dump()));
  d["shell"]["miniTimer"]["availability"] = "noDisplay";
  EXPECT_TRUE(read_snapshot(d.dump()));
}

TEST(SnapshotJson, SingleRecordsOnTheirOwn) {
  EXPECT_EQ(backup_status_text(BackupStatus{}), R"({"lastBackupAt":null,"encrypted":false,"folderReachable":false,"busy":false,"lastFailure":null})");
  EXPECT_EQ(hotkey_state_text(HotkeyState{"A", "B", HotkeyStatus::rejected, std::nullopt, std::nullopt, false}),
            R"({"accelerator":"A","defaultAccelerator":"B","status":"rejected","message":null,"trigger":null,"configurable":false})");
  NudgeRequest nudge{"n1", NudgeKind::forgot_to_start, at(8, 0), at(9, 0), {}, {}, {}, {}, 90, NudgeSurface::window};
  EXPECT_EQ(nudge_request_text(nudge),
            R"({"id":"n1","kind":"forgotToStart","untrackedStart":"2026-03-02T08:00:00Z","shownAt":"2026-03-02T09:00:00Z",)"
            R"("suggestion":null,"dominantAppName":null,"review":null,"aiSession":null,"dismissAfterSeconds":90,"surface":"window"})");
  EXPECT_EQ(unassigned_entries_text({}), "[]");
  EXPECT_EQ(foreground_app_text(ForegroundApp{"code", "Code", at(9, 0)}), R"({"platformKey":"code","displayName":"Code","at":"2026-03-02T09:00:00Z"})");
  DayTimeline empty;
  EXPECT_EQ(ordered_json::parse(day_timeline_text(empty))["blocks"].dump(), "[]");
}

TEST(SnapshotJson, MiniTimerViewHasItsSeventeenKeys) {
  MiniTimerView view;
  view.icon_state = IconState::multi;
  view.dot_colors = {"#FF0000", "#00FF00", "#0000FF", "#FFFFFF80"};
  view.overflow = 2;
  view.a11y_label = "2 timers";
  view.rows = {MiniTimerRow{"e1", "Design", "01:05", "#FF0000", "Stop"}};
  view.projects = {MiniTimerProject{"p1", "Web", std::nullopt}};
  view.labels = MiniTimerLabels{"Running", "Start", "Parallel", "Open", "Toggle"};
  EXPECT_EQ(mini_timer_view_text(view),
            R"({"iconState":"multi","task":null,"time":null,"dotColors":["#FF0000","#00FF00","#0000FF","#FFFFFF80"],"overflow":2,)"
            R"("a11yLabel":"2 timers","a11yHint":"","entryId":null,"color":null,"nextProjectId":null,"nextProjectName":null,)"
            R"("nextPrefix":null,"actionLabel":null,"rows":[{"entryId":"e1","task":"Design","time":"01:05","color":"#FF0000","stopLabel":"Stop"}],)"
            R"("projects":[{"projectId":"p1","name":"Web","color":null}],)"
            R"("labels":{"running":"Running","start":"Start","parallelHint":"Parallel","open":"Open","toggle":"Toggle"},"opensDown":false})");
}

}  // namespace
