// The snapshot builder over a real store: what goes into each part, the failing reads, the
// panel cache, and reading back what it emits.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "snapshot/store_sources.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/settings/catalog.hpp"
#include "tavo_app/snapshot/builder.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::snapshot {
namespace {

using tavo_core::Instant;
using testing::StoreSources;

Instant at(int y, unsigned mo, unsigned d, unsigned h, unsigned mi = 0, unsigned s = 0) {
  return *Instant::from_civil(y, mo, d, h, mi, s);
}

// Berlin is UTC+1 in early March: 2026-03-04 10:00 UTC is 11:00 local on a Wednesday.
class BuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    src.now = at(2026, 3, 4, 10);
    src.billing.currency_code = "EUR";
    src.state.settings.language = "en";
    src.exec(
        "INSERT INTO client (id, name, currency_code, hourly_rate, rounding_increment_minutes, rounding_mode, color, is_active) VALUES"
        " ('c1', 'Acme', 'CHF', 120, 15, 'up', '#ff0000', 1),"
        " ('c2', 'beta', '', 60, 0, NULL, NULL, 1),"
        " ('c3', 'Gone', 'EUR', 10, 0, NULL, NULL, 0);"
        "INSERT INTO project (id, client_id, name, hourly_rate, is_active) VALUES"
        " ('p1', 'c1', 'Site', 0, 1), ('p2', 'c1', 'Old', 0, 0), ('p3', 'c2', 'App', 80, 1), ('p4', 'c3', 'X', 0, 1);");
  }

  void entry(const std::string& id, const std::optional<std::string>& client, const std::optional<std::string>& project,
             Instant start, std::optional<Instant> end, int minutes, bool running = false, bool manual = false) {
    auto q = [](const std::optional<std::string>& v) { return v ? "'" + *v + "'" : std::string("NULL"); };
    src.exec(fmt::format(
        "INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, is_running, is_manual)"
        " VALUES ('{}', {}, {}, 'work', '{}', {}, {}, {}, {})",
        id, q(client), q(project), StoreSources::ts(start), end ? "'" + StoreSources::ts(*end) + "'" : "NULL", minutes,
        running ? 1 : 0, manual ? 1 : 0));
  }

  ipc::AppSnapshot build(std::uint64_t data_revision = 1) { return build_snapshot(src, 7, data_revision); }

  StoreSources src;
};

TEST_F(BuilderTest, AnEmptyDayHasTheTwentySixKeysInOrderAndReadsBack) {
  src.exec("DELETE FROM project; DELETE FROM client;");
  const auto snapshot = build();
  const std::string text = ipc::snapshot_text(snapshot);
  const auto tree = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& item : tree.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"revision", "dataRevision", "now", "appVersion", "appBuild", "settings",
                                            "currencyCode", "timers", "today", "panel", "timeline", "suggestion", "chips",
                                            "untracked", "unassigned", "onboarding", "nudge", "recovery", "idleRecovery",
                                            "lastError", "status", "shell", "backup", "recentProjectIds",
                                            "internalHintDismissed", "suite"}));
  EXPECT_EQ(tree["timers"], nlohmann::ordered_json::array());
  EXPECT_TRUE(tree["suggestion"].is_null());
  EXPECT_EQ(tree["appBuild"], "\u2014");
  EXPECT_EQ(tree["revision"], 7);
  EXPECT_EQ(tree["today"]["baseMinutes"], 0);
  EXPECT_EQ(tree["status"]["iconState"], "idle");
  EXPECT_TRUE(snapshot.panel.clients.empty());
  auto back = ipc::read_snapshot(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(ipc::snapshot_text(*back), text);
}

TEST_F(BuilderTest, RunningTimersAreSortedAndTheLatestProjectIsLeftOutOfTheSuggestion) {
  entry("late", "c2", "p3", at(2026, 3, 4, 8), std::nullopt, 0, true);
  entry("early", std::nullopt, "p1", at(2026, 3, 4, 7), std::nullopt, 0, true);
  src.exec("INSERT INTO time_entry (id, project_id, start_time, duration, is_running) VALUES ('bad', 'p1', 'garbage', 5, 1)");
  src.state.runtime.recent_project_ids = {"p3", "p1"};
  src.agent_entries = {"early"};
  const auto snapshot = build();
  ASSERT_EQ(snapshot.timers.size(), 2u);
  EXPECT_EQ(snapshot.timers[0].entry_id, "early");
  EXPECT_TRUE(snapshot.timers[0].is_agent_session);
  // No client id on the entry: the project's client is shown.
  EXPECT_EQ(snapshot.timers[0].client_id, "c1");
  EXPECT_EQ(snapshot.timers[0].client_color, "#ff0000");
  ASSERT_TRUE(snapshot.suggestion);
  EXPECT_EQ(snapshot.suggestion->project_id, "p3");  // the entry "bad" sorts last and has p1
  EXPECT_FALSE(snapshot.untracked);
  EXPECT_EQ(snapshot.status.icon_state, tavo_core::calc::status_title::IconState::multi);
}

TEST_F(BuilderTest, TodayCountsEntriesWithAProjectWhileThePanelCountsAll) {
  entry("t1", "c1", "p1", at(2026, 3, 4, 7), at(2026, 3, 4, 7, 7), 7);
  entry("t2", "c1", std::nullopt, at(2026, 3, 4, 8), at(2026, 3, 4, 8, 30), 30, false, true);
  entry("y1", "c2", "p3", at(2026, 3, 3, 9), at(2026, 3, 3, 10), 60);
  const auto snapshot = build();
  EXPECT_EQ(snapshot.today.base_minutes, 7);
  EXPECT_EQ(snapshot.today.currency_code, "EUR");
  // Up to 15 minutes at the client's rate, the project having none.
  EXPECT_DOUBLE_EQ(snapshot.today.base_earnings, 30.0);
  EXPECT_EQ(snapshot.panel.totals.base_minutes, 97);  // this month, with and without a project
  ASSERT_EQ(snapshot.panel.clients.size(), 2u);
  EXPECT_EQ(snapshot.panel.clients[0].id, "c1");  // latest start first
  EXPECT_EQ(snapshot.panel.clients[0].currency_code, "CHF");
  EXPECT_EQ(snapshot.panel.clients[0].totals.base_minutes, 7);
  EXPECT_EQ(snapshot.panel.clients[1].currency_code, "EUR");  // empty code: the default
  ASSERT_EQ(snapshot.panel.clients[0].projects.size(), 1u);  // the inactive project is not listed
  EXPECT_EQ(snapshot.panel.default_expanded_client_ids, (std::vector<std::string>{"c1", "c2"}));
  ASSERT_EQ(snapshot.unassigned.size(), 1u);
  EXPECT_EQ(snapshot.unassigned[0].id, "t2");
  EXPECT_EQ(snapshot.unassigned[0].origin, ipc::EntryOrigin::import_);
  EXPECT_EQ(snapshot.timeline.day_start, at(2026, 3, 3, 23));
}

TEST_F(BuilderTest, AFailedClientsReadEmptiesThePanelAndShowsTheLoadError) {
  tavo_core::log::Capture capture;
  src.state.last_error = "timer failed";
  src.exec("ALTER TABLE client RENAME TO client_gone");
  const auto snapshot = build();
  EXPECT_TRUE(snapshot.panel.clients.empty());
  EXPECT_EQ(snapshot.panel.clients_error, settings::translate("en", "common.loadError"));
  EXPECT_EQ(snapshot.last_error, "timer failed");
  bool logged = false;
  for (const auto& line : capture.records()) logged |= line.target == kLogTarget && line.message.starts_with("snapshot: ");
  EXPECT_TRUE(logged);
  EXPECT_TRUE(ipc::read_snapshot(ipc::snapshot_text(snapshot)));
}

TEST_F(BuilderTest, AFailedUnassignedReadReachesNoField) {
  src.exec("ALTER TABLE ignored_entry RENAME TO ignored_gone");
  const auto snapshot = build();
  EXPECT_TRUE(snapshot.unassigned.empty());
  EXPECT_FALSE(snapshot.panel.clients_error);
}

TEST_F(BuilderTest, APromptIsCompletedAtTheBuildsInstant) {
  struct Case {
    int seconds_before;
    std::int64_t away;
  };
  for (const Case& c : {Case{30, 1}, Case{-60, 1}, Case{5 * 60 + 59, 5}}) {
    src.state.idle_recovery = StateCopy::IdleRecovery{"i1", {}, *src.now.plus_seconds(-c.seconds_before)};
    EXPECT_EQ(build().idle_recovery->away_minutes, c.away) << c.seconds_before;
  }
  src.state.recovery = StateCopy::Recovery{"r1", {}};
  EXPECT_EQ(build().recovery->earliest_start, src.now);
  src.state.recovery->orphans = {{"a", at(2026, 3, 4, 6), std::nullopt}, {"b", at(2026, 3, 4, 5), std::nullopt}};
  EXPECT_EQ(build().recovery->earliest_start, at(2026, 3, 4, 5));
}

TEST_F(BuilderTest, TheUntrackedStretchIsBackdatedToTheLastEnd) {
  src.state.untracked_since = at(2026, 3, 3, 22);  // yesterday 23:00 local
  auto snapshot = build();
  ASSERT_TRUE(snapshot.untracked);
  EXPECT_EQ(snapshot.untracked->backdated_start, at(2026, 3, 3, 23));  // today's local midnight
  EXPECT_EQ(snapshot.untracked->minutes, 12 * 60);
  entry("done", "c1", "p1", at(2026, 3, 4, 8), at(2026, 3, 4, 9, 30), 90);
  entry("later", "c1", "p1", at(2026, 3, 4, 9, 45), at(2026, 3, 4, 11), 75);  // ends after now
  EXPECT_EQ(build(2).untracked->backdated_start, at(2026, 3, 4, 9, 30));
}

TEST_F(BuilderTest, TheShellFollowsTheLocaleTheSurfacesAndTheTracker) {
  src.locale_facts.first_weekday = 9;
  src.period = PanelPeriod{ipc::Period::this_week, {}, {}};
  auto snapshot = build();
  EXPECT_EQ(snapshot.shell.first_weekday, 9);
  EXPECT_EQ(snapshot.panel.range.start, at(2026, 2, 28, 23));  // weeks from Sunday 1 March
  EXPECT_EQ(snapshot.shell.os, ipc::HostOs::linux_);
  EXPECT_EQ(snapshot.shell.toggle_command, "tavo --toggle");
  EXPECT_FALSE(snapshot.shell.composited);

  src.surfaces = true;
  src.composited_flag = true;
  src.foreground_available = false;
  snapshot = build(2);
  EXPECT_EQ(snapshot.shell.session, ipc::DesktopSession::x11);
  EXPECT_EQ(snapshot.shell.composited, true);
  EXPECT_FALSE(snapshot.shell.app_learning_available);
}

TEST_F(BuilderTest, TheLearnedAppSuggestionTakesTheTrackersIcon) {
  src.state.runtime.app_project_associations["code.exe"] = {{"p3", 3}, {"p1", 1}};
  src.state.foreground = ipc::ForegroundApp{"code.exe", "Code", src.now};
  src.icon_key = "code.exe";
  src.state.untracked_since = *src.now.plus_seconds(-600);
  const auto snapshot = build();
  ASSERT_TRUE(snapshot.suggestion);
  EXPECT_EQ(snapshot.suggestion->reason.kind, ipc::SuggestionReasonKind::app);
  EXPECT_EQ(snapshot.suggestion->reason.icon_data_url, "data:image/png;base64,AA==");
  EXPECT_EQ(snapshot.suggestion->reason.untracked_minutes, 10);
}

TEST_F(BuilderTest, TheBackupFolderMustBeAWritableFolder) {
  const auto folder = src.data_dir() / "backups";
  std::filesystem::create_directory(folder);
  src.state.settings.backup.folder = folder.string();
  EXPECT_TRUE(build().backup.folder_reachable);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_FALSE(build().backup.folder_reachable);
  src.state.settings.backup.folder.reset();
  EXPECT_FALSE(build().backup.folder_reachable);
}

class PanelCacheTest : public BuilderTest {};

TEST_F(PanelCacheTest, AHiddenPanelIsServedFromTheCacheUntilItsKeyChanges) {
  entry("a", "c1", "p1", at(2026, 3, 2, 9), at(2026, 3, 2, 10), 60);
  EXPECT_EQ(build(1).panel.totals.base_minutes, 60);
  entry("b", "c1", "p1", at(2026, 3, 2, 11), at(2026, 3, 2, 12), 60);
  EXPECT_EQ(build(1).panel.totals.base_minutes, 60);  // a hit: the store is not read
  EXPECT_EQ(src.timeline_loads, 1);
  EXPECT_EQ(build(2).panel.totals.base_minutes, 120);  // the data revision grew
  EXPECT_EQ(src.timeline_loads, 2);

  src.visible = true;
  build(2);
  build(2);
  EXPECT_EQ(src.timeline_loads, 4);
}

TEST_F(PanelCacheTest, ANewLocalDayIsAMiss) {
  build(1);
  src.now = at(2026, 3, 4, 23, 30);  // 00:30 on the 5th in Berlin
  const auto snapshot = build(1);
  EXPECT_EQ(src.timeline_loads, 2);
  EXPECT_EQ(snapshot.timeline.day_start, at(2026, 3, 4, 23));
}

TEST_F(PanelCacheTest, CustomDaysAreOnlyEqualWhenBothMatch) {
  src.period = PanelPeriod{ipc::Period::custom, tavo_core::Date::from_ymd(2026, 3, 3), std::nullopt};
  const auto first = build(1);
  EXPECT_EQ(first.panel.range.start, at(2026, 3, 2, 23));
  EXPECT_EQ(first.panel.range.end, at(2026, 3, 3, 23));
  build(1);
  EXPECT_EQ(src.timeline_loads, 1);
  src.period->custom_end = tavo_core::Date::from_ymd(2026, 3, 4);
  build(1);
  EXPECT_EQ(src.timeline_loads, 2);
}

TEST_F(PanelCacheTest, AFailedBuildIsNotCached) {
  tavo_core::log::Capture capture;
  src.fail_timeline = true;
  auto snapshot = build(1);
  EXPECT_EQ(snapshot.timeline.lane_count, 0);
  EXPECT_FALSE(snapshot.panel.clients_error);  // a timeline failure sets no load error
  src.fail_timeline = false;
  snapshot = build(1);
  EXPECT_EQ(src.timeline_loads, 2);
  EXPECT_EQ(snapshot.timeline.day_start, at(2026, 3, 3, 23));

  src.exec("ALTER TABLE time_entry RENAME TO entries_gone");
  EXPECT_TRUE(build(3).panel.clients_error);
  src.exec("ALTER TABLE entries_gone RENAME TO time_entry");
  EXPECT_FALSE(build(3).panel.clients_error);  // rebuilt, not served from the failed build
}

TEST_F(PanelCacheTest, FieldsOutsideTheCacheAreRefreshedOnAHit) {
  src.state.highlight = ipc::EntryHighlight{"a", "c1", "p1", *src.now.plus_seconds(3)};
  EXPECT_TRUE(build(1).panel.highlight);
  src.now = *src.now.plus_seconds(3);
  const auto snapshot = build(1);
  EXPECT_EQ(src.timeline_loads, 1);
  EXPECT_FALSE(snapshot.panel.highlight);
  EXPECT_TRUE(snapshot.panel.show_onboarding);
}

TEST(SuiteStatusCache, EvaluatesOncePerIntervalAndNeverListsHooksInTheProbeBuild) {
  testing::FixedSuiteProbes probes;
  probes.container = "/tmp";
  probes.pelu = true;
  probes.broken = {ipc::AgentTool::codex, ipc::AgentTool::claude};
  state::AgentTrackingFlags tracking{true, true, false};
  SuiteStatusCache cache;
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  const auto status = cache.get(t0, std::chrono::seconds(30), probes, tracking, false);
  EXPECT_TRUE(status.pelu_installed);
  EXPECT_EQ(status.agent_hooks_broken, (std::vector<ipc::AgentTool>{ipc::AgentTool::claude, ipc::AgentTool::codex}));
  cache.get(t0 + std::chrono::seconds(10), std::chrono::seconds(30), probes, tracking, false);
  cache.get(t0 - std::chrono::seconds(10), std::chrono::seconds(30), probes, tracking, false);
  EXPECT_EQ(probes.evaluations, 1);
  const auto later = cache.get(t0 + std::chrono::seconds(31), std::chrono::seconds(30), probes, tracking, true);
  EXPECT_EQ(probes.evaluations, 2);
  EXPECT_TRUE(later.agent_hooks_broken.empty());
  probes.container.reset();
  EXPECT_FALSE(cache.get(t0 + std::chrono::seconds(62), std::chrono::seconds(30), probes, tracking, false).pelu_installed);
}

TEST(Placeholder, IsNeutralAndReadsBack) {
  const auto snapshot = placeholder_snapshot();
  const std::string text = ipc::snapshot_text(snapshot);
  const auto tree = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(tree.size(), 26u);
  EXPECT_EQ(tree["now"], "1970-01-01T00:00:00Z");
  EXPECT_EQ(tree["panel"]["period"], "thisMonth");
  EXPECT_EQ(tree["shell"]["os"], "other");
  EXPECT_EQ(tree["shell"]["firstWeekday"], 0);
  EXPECT_EQ(tree["timeline"]["laneCount"], 0);
  EXPECT_EQ(tree["settings"]["toggleShortcut"], "Ctrl+Alt+T");
  auto back = ipc::read_snapshot(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(ipc::snapshot_text(*back), text);
}

TEST(ReadBack, ANonFiniteAmountDoesNotMakeTheSnapshotUnreadable) {
  auto snapshot = placeholder_snapshot();
  snapshot.today.base_earnings = std::nan("");
  snapshot.today.running.push_back({"e", Instant{}, true, std::numeric_limits<double>::infinity(), {}});
  const std::string text = ipc::snapshot_text(snapshot);
  EXPECT_NE(text.find("\"baseEarnings\":null"), std::string::npos);
  auto back = ipc::read_snapshot(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->today.running.size(), 1u);
}

}  // namespace
}  // namespace tavo_app::snapshot
