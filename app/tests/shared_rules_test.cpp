// Month ranges, mini timer placement, association keys, the reminder tracker, path keys, the
// entry valuation of the suite sync, the tray and mini timer rows, the shortcut text, the agent
// idle test, the diagnostic forms, budget figures, the companion's texts and the activity
// capture's store.

#include <gtest/gtest.h>

#include <unistd.h>

#include <date/tz.h>

#include "tavo_storage/db.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_testing/temp_dir.hpp"

#include "tavo_app/ipc/diagnostic.hpp"
#include "tavo_app/orchestrator/entry_valuation.hpp"
#include "tavo_app/orchestrator/reminder.hpp"
#include "tavo_app/process/path_compare.hpp"
#include "tavo_app/snapshot/parts.hpp"
#include "small_windows/mini/placement.hpp"
#include "tavo_app/services/activity_store.hpp"
#include "tavo_app/services/app_association.hpp"
#include "tavo_app/services/budget_figures.hpp"
#include "tavo_app/services/companion_session.hpp"
#include "tavo_app/services/month_range.hpp"
#include "tavo_app/surface/rows.hpp"
#include "tavo_app/surface/text.hpp"

namespace tavo_app {
namespace {

using tavo_core::Instant;
namespace cal = tavo_core::calc::calendar;

Instant at(int y, unsigned mo, unsigned d, unsigned h, unsigned mi = 0, unsigned s = 0) {
  return *Instant::from_civil(y, mo, d, h, mi, s);
}

cal::Calendar zone(const char* name) { return *cal::Calendar::from_zone_name(name, 2); }

TEST(MonthRange, FollowsTheLocalMonth) {
  const auto berlin = zone("Europe/Berlin");
  auto range = services::month_range_in_zone(berlin, at(2025, 3, 31, 22, 30));
  ASSERT_TRUE(range);
  EXPECT_EQ(range->start, at(2025, 3, 31, 22));
  EXPECT_EQ(range->end, at(2025, 4, 30, 22));
  range = services::month_range_in_zone(berlin, at(2025, 12, 31, 23, 30));
  EXPECT_EQ(range->start, at(2025, 12, 31, 23));
  EXPECT_EQ(range->end, at(2026, 1, 31, 23));
  // Chile moved its clocks from 00:00 to 01:00 on 2024-09-08; no month starts in that gap, so
  // a zone whose midnight is skipped on the 1st: Asia/Gaza 2022-03-27 is not a 1st either.
  // America/Havana jumped 00:00 -> 01:00 on 2012-04-01.
  const auto havana = zone("America/Havana");
  EXPECT_EQ(services::first_instant_of_month(havana, 2012, 4), at(2012, 4, 1, 5));
  EXPECT_FALSE(services::first_instant_of_month(havana, 2012, 13));
}

TEST(MiniPlacement, AnchorsLimitsAndSnaps) {
  const surface::mini::WorkArea area{{0, 0, 1920, 1080}, 1.5};
  const auto placed = surface::mini::mini_resize_placement({1500, 900, 200, 48}, 400, area);
  EXPECT_EQ(placed.width, 480);
  EXPECT_EQ(placed.height, 48);
  EXPECT_EQ(placed.x, 1500 + 200 - 480);  // the right edge stays
  EXPECT_EQ(surface::mini::mini_resize_placement({100, 100, 48, 48}, 10, area).width, 48);
  const surface::mini::WorkArea plain{{0, 0, 1920, 1080}, 1};
  EXPECT_EQ(surface::mini::mini_resize_placement({10, 500, 100, 32}, 100, plain).x, 8);
  EXPECT_EQ(surface::mini::mini_resize_placement({10, 500, 100, 32}, std::nan(""), plain).width, 32);
}

TEST(AssociationKey, LowerCasedLookupThenTheSecondId) {
  const std::map<std::string, std::string> map = {{"code.exe", "Proj"}};
  EXPECT_EQ(services::lookup_app_association(map, {"Code.EXE", "x"}), "Proj");
  EXPECT_EQ(services::lookup_app_association(map, {std::nullopt, "ABC"}), "abc");
  EXPECT_EQ(services::lookup_app_association(map, {"other", std::nullopt}), std::nullopt);
}

TEST(Reminder, DueOncePerUnchangedListAfterTheThreshold) {
  orchestrator::reminder::ReminderTracker tracker;
  settings::ReminderSettings reminder;
  reminder.enabled = true;
  reminder.after_hours = 1;
  const Instant ten = at(2026, 3, 4, 10);
  EXPECT_FALSE(orchestrator::reminder::replace_if_changed(tracker, ten, {"a"}, reminder));
  EXPECT_FALSE(orchestrator::reminder::replace_if_changed(tracker, at(2026, 3, 4, 10, 59, 59), {"a"}, reminder));
  EXPECT_TRUE(orchestrator::reminder::replace_if_changed(tracker, at(2026, 3, 4, 11), {"a"}, reminder));
  EXPECT_FALSE(orchestrator::reminder::replace_if_changed(tracker, at(2026, 3, 4, 12), {"a"}, reminder));
  EXPECT_FALSE(orchestrator::reminder::replace_if_changed(tracker, at(2026, 3, 4, 12), {"b", "a"}, reminder));
  EXPECT_FALSE(orchestrator::reminder::replace_if_changed(tracker, at(2026, 3, 4, 12, 30), {"a", "b"}, reminder));
  EXPECT_TRUE(orchestrator::reminder::replace_if_changed(tracker, at(2026, 3, 4, 13, 30), {"a", "b"}, reminder));
  EXPECT_FALSE(orchestrator::reminder::replace_if_changed(tracker, at(2026, 3, 4, 20), {}, reminder));
  reminder.after_hours = 0;
  EXPECT_FALSE(orchestrator::reminder::replace_if_changed(tracker, at(2026, 3, 4, 20), {"c"}, reminder));
  EXPECT_FALSE(orchestrator::reminder::replace_if_changed(tracker, at(2026, 3, 4, 23, 59), {"c"}, reminder));
  EXPECT_TRUE(orchestrator::reminder::replace_if_changed(tracker, at(2026, 3, 5, 0), {"c"}, reminder));
}

TEST(PathKey, Modes) {
  using orchestrator::PathCompareMode;
  EXPECT_EQ(orchestrator::path_compare_key(PathCompareMode::exact, "/A/b"), "/A/b");
  EXPECT_EQ(orchestrator::path_compare_key(PathCompareMode::case_insensitive, "/Ä/B"), "/ä/b");
  EXPECT_EQ(orchestrator::path_compare_key(PathCompareMode::firmlink, "/System/Volumes/Data"), "/");
  EXPECT_EQ(orchestrator::path_compare_key(PathCompareMode::firmlink, "/System/Volumes/Data/Users/a"), "/users/a");
  EXPECT_EQ(orchestrator::path_compare_key(PathCompareMode::firmlink, "/System/Volumes/Database"),
            "/system/volumes/database");
}

TEST(EntryValuation, SameRulesAsTheTotals) {
  orchestrator::BillingEntryValuation valuation([] {
    return orchestrator::ValuationDefaults{{1, tavo_core::RoundingMode::nearest}, "EUR"};
  });
  tavo_core::TimeEntry entry;
  entry.id = "e";
  entry.client_id = "c";
  entry.project_id = "p";
  entry.duration = 7;
  tavo_core::Client client;
  client.id = "c";
  client.hourly_rate = 80;
  client.currency_code = "";
  tavo_core::Project project;
  project.id = "p";
  project.rounding_increment_minutes = 15;
  struct Case {
    const char* mode;
    int minutes;
    std::int64_t billed;
  };
  for (const Case& c : {Case{"up", 7, 15}, Case{"down", 7, 0}, Case{"nearest", 7, 0}, Case{"nearest", 8, 15}}) {
    project.rounding_mode = c.mode;
    entry.duration = c.minutes;
    EXPECT_EQ(valuation.billed_minutes({&entry, &project, &client}, Instant{}), c.billed) << c.mode << c.minutes;
  }
  EXPECT_EQ(valuation.rounding_increment_minutes({&entry, &project, &client}), 15);
  EXPECT_EQ(valuation.hourly_rate({&entry, &project, &client}), 80);
  EXPECT_EQ(valuation.currency_code({&entry, &project, &client}), "EUR");
  tavo_core::Project other = project;
  other.id = "q";  // a row for another id counts as none
  EXPECT_EQ(valuation.rounding_increment_minutes({&entry, &other, nullptr}), 1);
  EXPECT_EQ(valuation.hourly_rate({&entry, nullptr, nullptr}), 0);

  entry.is_running = true;
  entry.start_time = at(2026, 3, 4, 10);
  project.rounding_increment_minutes = 0;
  EXPECT_EQ(valuation.billed_minutes({&entry, &project, &client}, *entry.start_time->plus_seconds(59)), 0);
  EXPECT_EQ(valuation.billed_minutes({&entry, &project, &client}, *entry.start_time->plus_seconds(61)), 1);
  entry.is_running = false;
  entry.duration = 60;
  entry.frozen_earnings = 12.5;
  entry.zg_invoice_ref = "INV-1";
  entry.billable = false;
  EXPECT_EQ(valuation.earnings({&entry, &project, &client}, Instant{}, true), 12.5);
  entry.zg_invoice_ref = "";
  EXPECT_EQ(valuation.earnings({&entry, &project, &client}, Instant{}, true), 0);
  EXPECT_EQ(valuation.earnings({&entry, &project, &client}, Instant{}, false), 80);
}

ipc::PanelClient panel_client(std::string id, std::string name, std::int64_t minutes, bool with_project) {
  ipc::PanelClient c;
  c.id = id;
  c.name = std::move(name);
  c.color = "#123456";
  c.totals.base_minutes = minutes;
  if (with_project) c.projects.push_back({"p-" + id, id, "P " + id, {}, {}});
  return c;
}

TEST(TrayRows, LabelsWithBaseAndRunningMinutes) {
  const Instant now = at(2026, 3, 4, 10);
  auto acme = panel_client("a", "Acme", 60, true);
  acme.totals.running.push_back({"r", *now.plus_seconds(-5 * 60 - 30), true, 0, {}});
  acme.totals.running.push_back({"f", *now.plus_seconds(600), true, 0, {}});
  const std::vector<ipc::PanelClient> clients = {acme, panel_client("b", "Empty", 0, true), panel_client("c", "None", 9, false),
                                                 panel_client("d", "Long", 100 * 60 + 3, true)};
  const auto items = surface::tray_running_items(clients, now);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, "client:a");
  EXPECT_EQ(items[0].label, "Acme  01:05");
  EXPECT_EQ(items[1].label, "Empty  00:00");
  EXPECT_EQ(items[2].label, "Long  100:03");
}

TEST(MiniTimerRows, CandidatesAndProjects) {
  std::vector<ipc::PanelClient> clients;
  std::vector<std::string> recent;
  for (int i = 0; i < 12; ++i) {
    clients.push_back(panel_client(std::to_string(i), "C", 0, true));
    recent.push_back("p-" + std::to_string(i));
  }
  recent.insert(recent.begin(), "unknown");
  const auto candidates = surface::mini_timer_candidates(recent, clients);
  ASSERT_EQ(candidates.size(), 9u);
  EXPECT_EQ(candidates[0].project_id, "p-0");
  EXPECT_EQ(candidates[0].color, "#123456");
  const std::vector<std::string> running = {"p-0", "p-1"};
  const auto offered = surface::mini_timer_projects(candidates, running);
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[0].project_id, "p-2");
  EXPECT_EQ(offered[2].project_id, "p-4");
}

TEST(ShortcutText, StylesAndKeys) {
  const auto ctrl = surface::text::localized_format("en", "settings.general.shortcut.key.ctrl", {});
  const auto alt = surface::text::localized_format("en", "settings.general.shortcut.key.alt", {});
  EXPECT_EQ(surface::shortcut_display_text("Ctrl+Alt+T", surface::ShortcutStyle::windows_names, "en"), ctrl + "+" + alt + "+T");
  EXPECT_EQ(surface::shortcut_display_text("Ctrl+Alt+T", surface::ShortcutStyle::symbols, "en"), "\u2303\u2325T");
  EXPECT_EQ(surface::shortcut_display_text("Ctrl+Num7", surface::ShortcutStyle::generic_names, "en"), ctrl + "+Num 7");
  EXPECT_EQ(surface::shortcut_display_text("Ctrl+NumX", surface::ShortcutStyle::generic_names, "en"), ctrl + "+NumX");
  EXPECT_EQ(surface::shortcut_display_text("Super+Up+Slash", surface::ShortcutStyle::symbols, "en"), "\u2318\u2191/");
}

TEST(AgentIdle, ThresholdPerTool) {
  settings::AgentIdleMinutes idle;
  idle.codex = 0;
  const std::map<std::string, ipc::AgentTool> tools = {{"s1", ipc::AgentTool::codex}};
  const Instant now = at(2026, 3, 4, 10);
  EXPECT_FALSE(surface::agent_session_is_idle({"s1", *now.plus_seconds(-60)}, now, idle, tools));
  EXPECT_TRUE(surface::agent_session_is_idle({"s1", *now.plus_seconds(-61)}, now, idle, tools));
  EXPECT_FALSE(surface::agent_session_is_idle({"other", *now.plus_seconds(-61)}, now, idle, tools));
  EXPECT_TRUE(surface::agent_session_is_idle({"other", *now.plus_seconds(-15 * 60 - 1)}, now, idle, tools));
}

TEST(Diagnostic, NamesRecordsAndLists) {
  EXPECT_EQ(diagnostic(ipc::PanelMode::window), "Window");
  EXPECT_EQ(diagnostic(ipc::StartSource::deepLink), "DeepLink");
  const std::string show = diagnostic_record("Show", {{"open_id", "7"}, {"reason", std::string(diagnostic(ipc::PanelOpenReason::tray))}});
  EXPECT_EQ(diagnostic_list({show, diagnostic_record("Focus", {})}), "[Show { open_id: 7, reason: Tray }, Focus]");
  EXPECT_EQ(diagnostic_tuple("SetViewVisible", "false"), "SetViewVisible(false)");
  EXPECT_EQ(diagnostic_text("p\"1"), "\"p\\\"1\"");
}

class BudgetFigures : public ::testing::Test {
 protected:
  BudgetFigures() {
    client.id = "c";
    client.name = "Acme";
    client.currency_code = "CHF";
    client.hourly_rate = 60;
    project.id = "p";
    project.client_id = "c";
    project.name = "Site";
    project.budget_type = "hours";
    project.budget_amount = 10;  // 600 minutes
  }

  // One finished billable entry of the project, `minutes` long, starting `days_ago` days before now.
  void entry(std::int64_t minutes, int days_ago) {
    tavo_core::TimeEntry e;
    e.id = "e" + std::to_string(entries.size());
    e.project_id = "p";
    e.client_id = "c";
    e.billable = true;
    e.start_time = *now.plus_seconds(-std::int64_t{days_ago} * 86400);
    e.end_time = *e.start_time->plus_seconds(minutes * 60);
    e.duration = minutes;
    entries.push_back(e);
  }

  std::optional<tavo_core::calc::report::BudgetRow> figures() const {
    const tavo_core::calc::earnings::EarningsContext context({client}, {project}, "EUR", {1, tavo_core::RoundingMode::nearest});
    const tavo_core::calc::Translate translate = [](std::string_view key) { return "<" + std::string(key) + ">"; };
    return services::project_budget_figures(project, entries, now, zone("Europe/Berlin"), context, translate);
  }

  Instant now = at(2026, 3, 20, 12);
  tavo_core::Client client;
  tavo_core::Project project;
  std::vector<tavo_core::TimeEntry> entries;
};

TEST_F(BudgetFigures, StateAtTheThresholds) {
  using tavo_core::calc::report::BudgetState;
  struct Case {
    std::int64_t minutes;
    BudgetState state;
    bool runway;
  };
  for (const Case& c : {Case{300, BudgetState::on_track, true}, Case{510, BudgetState::tight, true},
                        Case{600, BudgetState::tight, false}, Case{660, BudgetState::over, false}}) {
    entries.clear();
    entry(c.minutes, 2);
    const auto row = figures();
    ASSERT_TRUE(row) << c.minutes;
    EXPECT_EQ(row->state, c.state) << c.minutes;
    EXPECT_EQ(row->runway.has_value(), c.runway) << c.minutes;
    EXPECT_DOUBLE_EQ(row->fraction, static_cast<double>(c.minutes) / 600) << c.minutes;
  }
}

TEST_F(BudgetFigures, TheRunwayFollowsTheLastTwoWeeks) {
  entry(140, 3);
  entry(200, 20);  // older than two weeks: used, but not in the daily average
  const auto row = figures();
  ASSERT_TRUE(row);
  EXPECT_DOUBLE_EQ(row->consumed, 340);
  EXPECT_DOUBLE_EQ(row->limit, 600);
  EXPECT_DOUBLE_EQ(row->daily_average, 10);
  EXPECT_EQ(row->runway, *now.plus_seconds(26 * 86400));  // 260 minutes left at 10 a day
  EXPECT_EQ(row->project_name, "Site");
  EXPECT_EQ(row->client_name, "Acme");
  EXPECT_EQ(row->currency_code, "CHF");
  EXPECT_EQ(row->budget_type, tavo_core::BudgetType::hours);
  EXPECT_FALSE(row->pace_fraction);  // a total budget has no pace
}

TEST_F(BudgetFigures, NamesAndCurrencyFallBack) {
  project.name.reset();
  client.name.reset();
  client.currency_code = "";
  entry(60, 1);
  auto row = figures();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->project_name, "<project.unknown>");
  EXPECT_EQ(row->client_name, "<client.unknown>");
  EXPECT_EQ(row->currency_code, "EUR");
  project.client_id = "";
  EXPECT_EQ(figures()->client_name, "<client.unknown>");

  project.budget_period = "monthly";
  ASSERT_TRUE(figures()->pace_fraction);
  project.budget_amount = 0;
  EXPECT_FALSE(figures());
  project.budget_amount = 10;
  project.budget_type = "days";
  EXPECT_FALSE(figures());
}

TEST(CompanionTexts, SessionErrorsAndTheDesktopName) {
  EXPECT_EQ(services::companion_session_error_text(services::CompanionProtocolError{"handshake failed"}),
            "handshake failed");
  EXPECT_EQ(services::companion_session_error_text(services::RefusedByDesktop{"not paired"}),
            "refused by the desktop: not paired");
  EXPECT_EQ(services::companion_session_error_text(services::LocalStorageError{"disk full"}),
            "local storage: disk full");

  class RecordingNaming final : public services::DesktopNaming {
   public:
    std::string desktop_label(const std::optional<std::string>& host) const override {
      given = host;
      return host ? "label of " + *host : "Dieser Rechner";
    }
    mutable std::optional<std::string> given;
  } naming;
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(services::companion_desktop_name(naming), "label of " + std::string(host));
  EXPECT_EQ(naming.given, std::string(host));
}

TEST(ActivityStoreAdapter, StoresSamplesAsGivenAndPrunesExactlyBeforeTheCutoff) {
  tavo_testing::TempDir dir;
  auto opened = tavo_storage::db::open_or_recover(dir.path() / "tavo.sqlite", date::locate_zone("Europe/Berlin"));
  ASSERT_TRUE(opened);
  const auto activity = services::store_activity_store(opened->store);
  const Instant t0 = at(2026, 3, 1, 9);
  ASSERT_TRUE(activity->insert({"win:code.exe", "Code", "main.cpp", t0}));
  ASSERT_TRUE(activity->insert({std::nullopt, std::nullopt, std::nullopt, *t0.plus_seconds(60)}));
  ASSERT_TRUE(activity->insert({"win:code.exe", "Code", std::nullopt, *t0.plus_seconds(120)}));
  auto samples = opened->store.activity_samples_between(t0, *t0.plus_seconds(3600));
  ASSERT_TRUE(samples);
  ASSERT_EQ(samples->size(), 3u);
  EXPECT_EQ((*samples)[0].app_bundle_id, "win:code.exe");
  EXPECT_EQ((*samples)[0].window_title, "main.cpp");
  EXPECT_EQ((*samples)[0].timestamp, t0);
  EXPECT_FALSE((*samples)[1].app_name);

  ASSERT_TRUE(activity->prune(*t0.plus_seconds(60)));
  samples = opened->store.activity_samples_between(t0, *t0.plus_seconds(3600));
  ASSERT_TRUE(samples);
  ASSERT_EQ(samples->size(), 2u);
  EXPECT_EQ((*samples)[0].timestamp, *t0.plus_seconds(60));

  // A failed write answers with the store's text.
  {
    auto connection = opened->store.lock_connection();
    ASSERT_TRUE(connection->exec("DROP TABLE activity_sample"));
  }
  const auto refused = activity->insert({std::nullopt, std::nullopt, std::nullopt, t0});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("activity_sample"), std::string::npos) << refused.error();
  EXPECT_FALSE(activity->prune(t0));
}

}  // namespace
}  // namespace tavo_app
