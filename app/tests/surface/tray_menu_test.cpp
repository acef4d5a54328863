#include "tavo_app/tray/menu.hpp"

#include <gtest/gtest.h>

#include "tavo_app/snapshot/parts.hpp"
#include "tavo_app/tray/tray.hpp"
#include "tavo_testing/time.hpp"

namespace tavo_app::surface::tray {
namespace {

using tavo_core::Instant;
using tavo_testing::utc;
using Item = TrayMenuItem;
using Kind = TrayAction::Kind;
using orchestrator::timers::StartMode;

const Instant kNow = utc(2026, 3, 4, 10, 0);

TrayAction act(Kind kind, std::string id = {}) { return TrayAction{kind, std::move(id), StartMode::replace, false}; }

Instant minus(Instant at, std::int64_t seconds) { return *at.plus_seconds(-seconds); }

ipc::RunningTimer timer(std::string id, Instant started, std::optional<std::string> description = std::nullopt,
                        std::optional<std::string> project = std::nullopt, std::optional<std::string> color = std::nullopt) {
  ipc::RunningTimer t;
  t.entry_id = std::move(id);
  t.started_at = started;
  t.description = std::move(description);
  t.project_name = std::move(project);
  t.client_color = std::move(color);
  return t;
}

ipc::AppSnapshot base() {
  ipc::AppSnapshot s = snapshot::placeholder_snapshot();
  s.settings.language = "en";
  s.shell.mini_timer.availability = ipc::MiniTimerAvailability::available;
  return s;
}

std::vector<std::string> ids(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.kind == Item::Kind::separator ? "-" : item.id);
  return out;
}

const Item& by_id(const std::vector<Item>& items, std::string_view id) {
  for (const auto& item : items) {
    if (item.id == id) return item;
  }
  static const Item none;
  ADD_FAILURE() << "no item " << id;
  return none;
}

TEST(TrayMenu, NothingRunningCollapsesTheSeparatorsAroundTheEmptySections) {
  ipc::AppSnapshot s = base();
  s.today.base_minutes = 5;
  const auto items = build_menu_items(s, kNow, "en");
  EXPECT_EQ(ids(items), (std::vector<std::string>{"open", "-", "today", "-", "entry", "reports", "mini-timer", "settings",
                                                  "-", "quit"}));
  EXPECT_EQ(items[2], Item::normal("today", "Today · 0:05 tracked", false));
  EXPECT_EQ(items[0].text, "Open Tavo");
  EXPECT_EQ(items.back().text, "Quit");
  EXPECT_EQ(by_id(items, "mini-timer"), Item::check("mini-timer", "Mini timer", false));
}

TEST(TrayMenu, TodaysTotalNeverShowsANegativeValueAndTheMiniTimerNeedsItsAvailability) {
  ipc::AppSnapshot s = base();
  s.today.base_minutes = -30;
  s.shell.mini_timer.availability = ipc::MiniTimerAvailability::no_display;
  const auto items = build_menu_items(s, kNow, "de");
  EXPECT_EQ(items[2].text, "Heute · 0:00 erfasst");
  const auto shown = ids(items);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "mini-timer"), 0);
}

TEST(TrayMenu, OneTimerShowsOnlyItsStopRow) {
  ipc::AppSnapshot s = base();
  s.timers = {timer("e1", minus(kNow, 65 * 60 + 20), "Design review")};
  const auto items = build_menu_items(s, kNow, "en");
  EXPECT_EQ(ids(items), (std::vector<std::string>{"open", "-", "stop:e1", "-", "entry", "reports", "mini-timer",
                                                  "settings", "-", "quit"}));
  EXPECT_EQ(items[2].text, "■ Stop – Design review · 01:05");
}

TEST(TrayMenu, SixTimersShowTheHeaderFourStopRowsTheRestAndStopAll) {
  ipc::AppSnapshot s = base();
  for (int i = 0; i < 6; ++i) s.timers.push_back(timer("e" + std::to_string(i), minus(kNow, (i + 1) * 600), "T"));
  const auto items = build_menu_items(s, kNow, "en");
  const std::vector<std::string> expected = {"open", "-", "running", "stop:e0", "stop:e1", "stop:e2", "stop:e3",
                                             "more-running", "stop-all", "-", "entry", "reports", "mini-timer",
                                             "settings", "-", "quit"};
  EXPECT_EQ(ids(items), expected);
  EXPECT_EQ(items[2], Item::normal("running", "Running (6) · 01:00", false));
  EXPECT_EQ(by_id(items, "more-running").text, "+2 more…");
  EXPECT_EQ(by_id(items, "stop-all").text, "■ Stop all");
}

TEST(TrayMenu, StopRowLabelsAreCutToFortyCharactersAndFutureStartsShowZero) {
  struct Case {
    std::optional<std::string> description;
    std::optional<std::string> project;
    Instant start;
    std::string text;
  };
  const std::string forty(40, 'a');
  const std::string thirty_eight(38, 'b');
  const std::vector<Case> cases = {
      {forty, {}, kNow, "■ Stop – " + forty + " · 00:00"},
      {forty + "x", {}, kNow, "■ Stop – " + std::string(39, 'a') + "… · 00:00"},
      {thirty_eight + "  cd", {}, kNow, "■ Stop – " + thirty_eight + "… · 00:00"},
      {"Later", {}, *kNow.plus_seconds(3600), "■ Stop – Later · 00:00"},
      {"   ", {}, minus(kNow, 59), "■ Stop – Unknown project · 00:00"},
      {{}, "Website", minus(kNow, 60), "■ Stop – Website · 00:01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(running_timer_item(timer("e", c.start, c.description, c.project), kNow, "en").text, c.text)
        << c.description.value_or("-");
  }
  EXPECT_EQ(running_timer_item(timer("e", kNow), kNow, "de").text, "■ Stoppen – Unbekanntes Projekt · 00:00");
}

ipc::MenuSuggestion suggestion(std::string project, ipc::SuggestionReasonKind kind,
                               std::optional<std::string> app = std::nullopt,
                               std::optional<std::int64_t> untracked = std::nullopt) {
  ipc::MenuSuggestion m;
  m.project_id = std::move(project);
  m.project_name = "Website";
  m.client_id = "c1";
  m.client_name = "Acme";
  m.reason.kind = kind;
  m.reason.app_name = std::move(app);
  m.reason.untracked_minutes = untracked;
  return m;
}

ipc::SuggestionChip chip(std::string project, std::string name) {
  return ipc::SuggestionChip{std::move(project), std::move(name), "c2", "Beta", std::nullopt};
}

TEST(TrayMenu, TheSuggestionCarriesItsReasonAndUntrackedMinutesWhileNothingRuns) {
  struct Case {
    ipc::MenuSuggestion suggestion;
    std::optional<std::int64_t> phase_minutes;
    std::string text;
  };
  using enum ipc::SuggestionReasonKind;
  const std::vector<Case> cases = {
      {suggestion("p1", recent, {}, 25), {}, "▶ Website (Acme) – Recently used · 25 min untracked"},
      {suggestion("p1", recent, {}, 25), 40, "▶ Website (Acme) – Recently used · 40 min untracked"},
      {suggestion("p1", recent, {}, 0), {}, "▶ Website (Acme) – Recently used"},
      {suggestion("p1", app, "Figma"), {}, "▶ Website (Acme) – Figma open"},
      {suggestion("p1", app), 0, "▶ Website (Acme)"},
      {suggestion("p1", app, {}, 7), {}, "▶ Website (Acme) – 7 min untracked"},
  };
  for (const auto& c : cases) {
    ipc::AppSnapshot s = base();
    s.suggestion = c.suggestion;
    if (c.phase_minutes) s.untracked = ipc::UntrackedPhase{kNow, kNow, *c.phase_minutes};
    const auto items = build_menu_items(s, kNow, "en");
    EXPECT_EQ(by_id(items, "s0:p1").text, c.text);
  }
}

TEST(TrayMenu, ChipsSkipTheSuggestedProjectAndAtMostThreeAreShown) {
  ipc::AppSnapshot s = base();
  s.suggestion = suggestion("p1", ipc::SuggestionReasonKind::app);
  s.chips = {chip("p1", "Website"), chip("p2", "Docs"), chip("p3", "Ops"), chip("p4", "QA"), chip("p5", "Extra")};
  const auto items = build_menu_items(s, kNow, "en");
  EXPECT_EQ(ids(items), (std::vector<std::string>{"open", "-", "today", "-", "s0:p1", "c:p2", "c:p3", "c:p4", "-",
                                                  "entry", "reports", "mini-timer", "settings", "-", "quit"}));
  EXPECT_EQ(by_id(items, "c:p2").text, "▶ Docs (Beta)");
}

TEST(TrayMenu, WhileTimersRunTheOffersSwitchAndStartInParallel) {
  ipc::AppSnapshot s = base();
  s.timers = {timer("e1", minus(kNow, 60), "A")};
  s.suggestion = suggestion("p1", ipc::SuggestionReasonKind::recent, {}, 25);
  s.chips = {chip("p2", "Docs")};
  const auto items = build_menu_items(s, kNow, "en");
  EXPECT_EQ(by_id(items, "s1:p1").text, "▶ Switch to Website");
  EXPECT_EQ(by_id(items, "c:p2").text, "▶ Switch to Docs");
  const Item& parallel = by_id(items, "parallel");
  EXPECT_EQ(parallel, Item::submenu("parallel", "Start in parallel",
                                    {Item::normal("p:p1", "▶ Website (Acme)"), Item::normal("p:p2", "▶ Docs (Beta)")}));
}

TEST(TrayMenu, MoreProjectsListsClientsWithProjectsAndMarksRunningOnes) {
  ipc::AppSnapshot s = base();
  ipc::PanelClient acme{"7", "R&D", "#4fb6c9", "EUR", {}, {}, false};
  acme.totals.base_minutes = 60;
  ipc::PanelProject site{"12", "7", "Site\tA", {}, {"e9"}};
  site.totals.base_minutes = 125;
  acme.projects = {site, ipc::PanelProject{"13", "7", "Web", {}, {}}};
  s.panel.clients = {ipc::PanelClient{"8", "Empty", {}, "EUR", {}, {}, false}, acme};
  const auto items = build_menu_items(s, kNow, "en");
  const Item& more = by_id(items, "more");
  EXPECT_EQ(more, Item::submenu("more", "More projects",
                                {Item::submenu("client:7", "R&D  01:00",
                                               {Item::check("m:12", "Site\tA  02:05", true, false),
                                                Item::check("m:13", "Web  00:00", false, true)})}));
  EXPECT_EQ(menu_signature(items),
            "i:open|-|i:today|-|s:more[s:client:7[c:m:12|c:m:13|]|]|-|i:entry|i:reports|c:mini-timer|i:settings|-|i:quit|");
}

TEST(TrayMenu, UnassignedMeetingsGetTheirOwnSection) {
  ipc::AppSnapshot s = base();
  s.unassigned = std::vector<ipc::UnassignedEntry>(3);
  const auto items = build_menu_items(s, kNow, "en");
  EXPECT_EQ(ids(items), (std::vector<std::string>{"open", "-", "today", "-", "meetings", "-", "entry", "reports",
                                                  "mini-timer", "settings", "-", "quit"}));
  EXPECT_EQ(by_id(items, "meetings").text, "pelu tracked meetings · 3 – Assign…");
}

TEST(TrayMenu, TheSignatureOfTheDocumentedList) {
  const std::vector<Item> items = {
      Item::normal("open", "x"), Item::separator(), Item::normal("today", "y", false), Item::separator(),
      Item::submenu("more", "z", {Item::submenu("client:7", "c", {Item::check("m:12", "a", true), Item::check("m:13", "b", false)})})};
  EXPECT_EQ(menu_signature(items), "i:open|-|i:today|-|s:more[s:client:7[c:m:12|c:m:13|]|]|");
  auto changed = items;
  changed[0].text = "other";
  changed[4].children[0].children[0].checked = false;
  EXPECT_EQ(menu_signature(changed), menu_signature(items));
  EXPECT_EQ(flatten_items(items).size(), 6u);
  EXPECT_EQ(flatten_items(items)[3].get().id, "client:7");
}

TEST(TrayMenu, IdsParseIntoActions) {
  struct Case {
    std::string id;
    std::optional<TrayAction> action;
  };
  const std::vector<Case> cases = {
      {"open", act(Kind::Open)},
      {"quit", act(Kind::Quit)},
      {"entry", act(Kind::TimeEntry)},
      {"reports", act(Kind::Reports)},
      {"settings", act(Kind::Settings)},
      {"stop-all", act(Kind::StopAll)},
      {"meetings", act(Kind::AssignMeetings)},
      {"mini-timer", act(Kind::ToggleMiniTimer)},
      {"more-running", act(Kind::ShowRunning)},
      {"s0:p1", TrayAction{Kind::Start, "p1", StartMode::replace, true}},
      {"s1:p1", TrayAction{Kind::Start, "p1", StartMode::replace, false}},
      {"p:p1", TrayAction{Kind::Start, "p1", StartMode::parallel, false}},
      {"m:p1", TrayAction{Kind::Start, "p1", StartMode::replace, false}},
      {"c:a:b", TrayAction{Kind::Start, "a:b", StartMode::replace, false}},
      {"c::x", TrayAction{Kind::Start, ":x", StartMode::replace, false}},
      {"stop:e1", act(Kind::Stop, "e1")},
      {"c:", std::nullopt},
      {"p:", std::nullopt},
      {"stop:", std::nullopt},
      {"x:p1", std::nullopt},
      {"start", std::nullopt},
      {"", std::nullopt},
      {"Open", std::nullopt},
      {"today", std::nullopt},
      {"running", std::nullopt},
      {"parallel", std::nullopt},
      {"more", std::nullopt},
      {"client:7", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_menu_id(c.id), c.action) << c.id;
}

TEST(TrayMenu, ActionsPrintAsTheLogShowsThem) {
  EXPECT_EQ(action_text(act(Kind::Open)), "Open");
  EXPECT_EQ(action_text(act(Kind::ToggleMiniTimer)), "ToggleMiniTimer");
  EXPECT_EQ(action_text(act(Kind::Stop, "e1")), "Stop(\"e1\")");
  EXPECT_EQ(action_text(TrayAction{Kind::Start, "p1", StartMode::replace, false}),
            "Start { project_id: \"p1\", mode: Replace, backdate: false }");
  EXPECT_EQ(action_text(TrayAction{Kind::Start, "p1", StartMode::parallel, true}),
            "Start { project_id: \"p1\", mode: Parallel, backdate: true }");
}

TEST(TrayMenu, NativeTextsKeepAmpersandsAndTurnTabsIntoBlanks) {
  EXPECT_EQ(escape_menu_text("R&D"), "R&D");
  EXPECT_EQ(escape_menu_text("Site\tA\t"), "Site A ");
}

TEST(TrayMenu, TheTemplateSourceRewritesPlaceholdersPositionally) {
  EXPECT_EQ(status_template("en", "status.tooltip.multi"), "Tavo · %1$@ timers · %2$@");
  EXPECT_EQ(status_template("en", "tray.today"), "Today · %1$@ tracked");
  EXPECT_EQ(status_template("en", "no.such.key"), "no.such.key");
}

TEST(TrayMenu, StatusTextsAndTheRunningSummary) {
  const std::vector<ipc::RunningTimer> none;
  EXPECT_EQ(status_tooltip(none, 125, kNow, "en"), "Tavo · Today 2:05 tracked");
  EXPECT_EQ(running_summary(none, kNow, "en"), "");
  const std::vector<ipc::RunningTimer> one = {timer("e1", minus(kNow, 3900), " Design ")};
  EXPECT_EQ(running_summary(one, kNow, "en"), "Design - 01:05");
  const std::vector<ipc::RunningTimer> two = {timer("e1", minus(kNow, 60)), timer("e2", minus(kNow, 7200))};
  EXPECT_EQ(running_summary(two, kNow, "en"), "02:00");
  EXPECT_EQ(status_tooltip(two, 0, kNow, "en"), "Tavo · 2 timers · 02:00");
  EXPECT_FALSE(status_window_title(one, kNow, "en").empty());
}

TEST(TrayMenu, ClockForms) {
  EXPECT_EQ(elapsed_form(5), "00:05");
  EXPECT_EQ(elapsed_form(90), "01:30");
  EXPECT_EQ(elapsed_form(7500), "125:00");
  EXPECT_EQ(total_form(5), "0:05");
  EXPECT_EQ(total_form(200), "3:20");
  EXPECT_EQ(elapsed_minutes(kNow, minus(kNow, 10)), 0);
  EXPECT_EQ(elapsed_minutes(minus(kNow, 119), kNow), 1);
}

TEST(TrayRequest, LookFollowsTheRunningTimers) {
  ipc::AppSnapshot s = base();
  EXPECT_EQ(build_install_request(s, kNow, true).look, (TrayIconLook{{}, true, TrayIconKind::Idle}));
  s.timers = {timer("e1", kNow, "A", {}, "#4fb6c9")};
  EXPECT_EQ(build_install_request(s, kNow, false).look, (TrayIconLook{{}, false, TrayIconKind::Running}));
  s.timers.push_back(timer("e2", kNow, "B"));
  EXPECT_EQ(build_install_request(s, kNow, false).look,
            (TrayIconLook{{0xFFC9B64F, 0xFF49B9E9}, false, TrayIconKind::Multi}));
}

TEST(TrayRequest, NextMinuteTick) {
  const Instant now = utc(2026, 3, 4, 10, 5, 10);
  const Instant initial = utc(2026, 3, 4, 10, 6);
  const std::vector<Instant> one = {utc(2026, 3, 4, 10, 0, 30, 250'000'000)};
  EXPECT_EQ(next_minute_tick(one, now, initial), utc(2026, 3, 4, 10, 5, 30, 250'000'000));
  EXPECT_EQ(next_minute_tick({}, now, initial), initial);
  const std::vector<Instant> future = {utc(2026, 3, 4, 10, 5, 20)};
  EXPECT_EQ(next_minute_tick(future, now, utc(2026, 3, 4, 11)), utc(2026, 3, 4, 10, 6, 20));
}

TEST(TrayRequest, RetryDelays) {
  const std::vector<int> expected = {2, 5, 10, 30, 60, 60, 60};
  for (std::uint32_t attempt = 0; attempt < expected.size(); ++attempt) {
    EXPECT_EQ(retry_delay(attempt).count(), expected[attempt]) << attempt;
  }
}

}  // namespace
}  // namespace tavo_app::surface::tray
