// Month ranges, mini timer placement, association keys, the reminder tracker, path keys, the
// entry valuation of the suite sync, the tray and mini timer rows, the shortcut text, the agent
// idle test and the diagnostic forms.

#include <gtest/gtest.h>

#include <date/tz.h>

#include "tavo_app/diagnostic.hpp"
#include "tavo_app/orchestrator/entry_valuation.hpp"
#include "tavo_app/orchestrator/helpers.hpp"
#include "tavo_app/routines.hpp"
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
  auto range = routines::month_range_in_zone(berlin, at(2025, 3, 31, 22, 30));
  ASSERT_TRUE(range);
  EXPECT_EQ(range->start, at(2025, 3, 31, 22));
  EXPECT_EQ(range->end, at(2025, 4, 30, 22));
  range = routines::month_range_in_zone(berlin, at(2025, 12, 31, 23, 30));
  EXPECT_EQ(range->start, at(2025, 12, 31, 23));
  EXPECT_EQ(range->end, at(2026, 1, 31, 23));
  // Chile moved its clocks from 00:00 to 01:00 on 2024-09-08; no month starts in that gap, so
  // a zone whose midnight is skipped on the 1st: Asia/Gaza 2022-03-27 is not a 1st either.
  // America/Havana jumped 00:00 -> 01:00 on 2012-04-01.
  const auto havana = zone("America/Havana");
  EXPECT_EQ(routines::first_instant_of_month(havana, 2012, 4), at(2012, 4, 1, 5));
  EXPECT_FALSE(routines::first_instant_of_month(havana, 2012, 13));
}

TEST(MiniPlacement, AnchorsLimitsAndSnaps) {
  const routines::WorkArea area{{0, 0, 1920, 1080}, 1.5};
  const auto placed = routines::mini_resize_placement({1500, 900, 200, 48}, 400, area);
  EXPECT_EQ(placed.width, 480);
  EXPECT_EQ(placed.height, 48);
  EXPECT_EQ(placed.x, 1500 + 200 - 480);  // the right edge stays
  EXPECT_EQ(routines::mini_resize_placement({100, 100, 48, 48}, 10, area).width, 48);
  const routines::WorkArea plain{{0, 0, 1920, 1080}, 1};
  EXPECT_EQ(routines::mini_resize_placement({10, 500, 100, 32}, 100, plain).x, 8);
  EXPECT_EQ(routines::mini_resize_placement({10, 500, 100, 32}, std::nan(""), plain).width, 32);
}

TEST(AssociationKey, LowerCasedLookupThenTheSecondId) {
  const std::map<std::string, std::string> map = {{"code.exe", "Proj"}};
  EXPECT_EQ(routines::lookup_app_association(map, {"Code.EXE", "x"}), "Proj");
  EXPECT_EQ(routines::lookup_app_association(map, {std::nullopt, "ABC"}), "abc");
  EXPECT_EQ(routines::lookup_app_association(map, {"other", std::nullopt}), std::nullopt);
}

TEST(Reminder, DueOncePerUnchangedListAfterTheThreshold) {
  orchestrator::ReminderTracker tracker;
  settings::ReminderSettings reminder;
  reminder.enabled = true;
  reminder.after_hours = 1;
  const Instant ten = at(2026, 3, 4, 10);
  EXPECT_FALSE(orchestrator::replace_if_changed(tracker, ten, {"a"}, reminder));
  EXPECT_FALSE(orchestrator::replace_if_changed(tracker, at(2026, 3, 4, 10, 59, 59), {"a"}, reminder));
  EXPECT_TRUE(orchestrator::replace_if_changed(tracker, at(2026, 3, 4, 11), {"a"}, reminder));
  EXPECT_FALSE(orchestrator::replace_if_changed(tracker, at(2026, 3, 4, 12), {"a"}, reminder));
  EXPECT_FALSE(orchestrator::replace_if_changed(tracker, at(2026, 3, 4, 12), {"b", "a"}, reminder));
  EXPECT_FALSE(orchestrator::replace_if_changed(tracker, at(2026, 3, 4, 12, 30), {"a", "b"}, reminder));
  EXPECT_TRUE(orchestrator::replace_if_changed(tracker, at(2026, 3, 4, 13, 30), {"a", "b"}, reminder));
  EXPECT_FALSE(orchestrator::replace_if_changed(tracker, at(2026, 3, 4, 20), {}, reminder));
  reminder.after_hours = 0;
  EXPECT_FALSE(orchestrator::replace_if_changed(tracker, at(2026, 3, 4, 20), {"c"}, reminder));
  EXPECT_FALSE(orchestrator::replace_if_changed(tracker, at(2026, 3, 4, 23, 59), {"c"}, reminder));
  EXPECT_TRUE(orchestrator::replace_if_changed(tracker, at(2026, 3, 5, 0), {"c"}, reminder));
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

}  // namespace
}  // namespace tavo_app
