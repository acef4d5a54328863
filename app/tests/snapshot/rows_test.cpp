// The row builders, the suggestions and the entry view, from plain records.

#include <gtest/gtest.h>

#include "tavo_app/snapshot/lists.hpp"
#include "tavo_app/snapshot/parts.hpp"
#include "tavo_app/snapshot/rows.hpp"
#include "tavo_app/snapshot/suggestions.hpp"

namespace tavo_app::snapshot {
namespace {

using tavo_core::calc::earnings::RoundingRule;

Instant at(unsigned h, unsigned m = 0) { return *Instant::from_civil(2026, 3, 4, h, m, 0); }

Client client(std::string id, std::string name, bool active = true) {
  Client c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.hourly_rate = 100;
  c.color = "#00ff00";
  c.is_active = active;
  return c;
}

Project project(std::string id, std::string client_id, std::string name, bool active = true) {
  Project p;
  p.id = std::move(id);
  p.client_id = std::move(client_id);
  p.name = std::move(name);
  p.is_active = active;
  return p;
}

TimeEntry entry(std::string id, std::optional<std::string> client_id, std::optional<std::string> project_id,
                std::optional<Instant> start, bool running = false) {
  TimeEntry e;
  e.id = std::move(id);
  e.client_id = std::move(client_id);
  e.project_id = std::move(project_id);
  e.start_time = start;
  e.end_time = running || !start ? std::nullopt : start->plus_seconds(3600);
  e.duration = running ? 0 : 60;
  e.is_running = running;
  return e;
}

TEST(RunningRows, ClientFallbackAndMissingStarts) {
  const EarningsContext billing({client("A", "Acme")}, {project("p1", "a", "Site")}, "EUR", RoundingRule{1, {}});
  std::vector<TimeEntry> running = {entry("x", std::nullopt, "P1", at(9), true), entry("y", "zz", "qq", at(8), true),
                                    entry("z", "a", "p1", std::nullopt, true)};
  running = sort_running(std::move(running));
  EXPECT_EQ(running[0].id, "y");
  EXPECT_EQ(running[2].id, "z");
  const auto rows = snapshot_entry_rows(running, billing, {"x"});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].project_id, "qq");  // kept as stored
  EXPECT_FALSE(rows[0].project_name);
  EXPECT_FALSE(rows[0].client_id);
  EXPECT_EQ(rows[1].client_id, "A");  // as the client record spells it
  EXPECT_EQ(rows[1].project_name, "Site");
  EXPECT_TRUE(rows[1].is_agent_session);
  EXPECT_EQ(tracked_minutes(running, at(10)), 60 + 120 + 0);
}

TEST(PanelRows, MembershipOrderAndTotals) {
  const std::vector<Client> clients = {client("a", "alpha"), client("b", "Beta"), client("c", "Gamma"),
                                       client("d", "ALPHA")};
  const std::vector<Project> projects = {project("pb2", "b", "zeta"), project("pb1", "B", "Alpha"),
                                         project("pold", "b", "old", false)};
  const EarningsContext billing(clients, projects, "EUR", RoundingRule{1, {}});
  // Own client a, project of b: counts for b. No project, own client c: moves c up only.
  const std::vector<TimeEntry> period = {entry("e1", "a", "pb1", at(8)), entry("e2", "c", std::nullopt, at(9)),
                                         entry("e3", "b", "pold", at(7))};
  const std::vector<TimeEntry> running = {entry("r1", std::nullopt, "pb2", at(9), true)};
  const AssociationMap associations = orchestrator::lists::lowercase_association_map(projects);
  std::unordered_map<std::string, Instant> latest;
  for (const auto& e : period) {
    if (auto key = entry_client_key(associations, e)) latest[*key] = std::max(latest[*key], *e.start_time);
  }
  const auto ordered = panel_client_order(lowercase_lookup_rows(clients, latest));
  std::vector<std::string> order;
  for (const auto& row : ordered) order.push_back(row.client->id);
  EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a", "d"}));  // same lower-cased names keep store order

  const std::set<std::string> active = collect_name_set(clients);
  std::vector<Project> active_projects = {projects[0], projects[1]};
  const auto rows = snapshot_grouped_rows({ordered, &active, period, running, active_projects, &associations, &billing, at(10)});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].totals.base_minutes, 0);  // c: no project entries
  EXPECT_EQ(rows[1].totals.base_minutes, 120);
  EXPECT_TRUE(rows[1].has_running_timer);
  ASSERT_EQ(rows[1].projects.size(), 2u);
  EXPECT_EQ(rows[1].projects[0].id, "pb1");
  EXPECT_EQ(rows[1].projects[0].client_id, "b");
  EXPECT_EQ(rows[1].projects[1].running_entry_ids, (std::vector<std::string>{"r1"}));
  EXPECT_EQ(rows[2].totals.base_minutes, 0);
}

TEST(EntryView, OriginByTheFirstRuleThatApplies) {
  struct Case {
    std::string id;
    bool manual;
    bool project;
    ipc::EntryOrigin origin;
    std::optional<std::string> meeting;
  };
  const std::vector<Case> cases = {
      {"pelu-6F1C", true, false, ipc::EntryOrigin::pelu, "6F1C"},
      {"pelu-6F1C", false, true, ipc::EntryOrigin::pelu, "6F1C"},
      {"pelu-", true, false, ipc::EntryOrigin::import_, std::nullopt},
      {"0b7f3a4e-9c1d-4f2a-8e3b-5d6c7a8b9c0d", false, false, ipc::EntryOrigin::timer, std::nullopt},
      {"0b7f3a4e-9c1d-4f2a-8e3b-5d6c7a8b9c0d", true, false, ipc::EntryOrigin::backfill, std::nullopt},
      {"{0b7f3a4e-9c1d-4f2a-8e3b-5d6c7a8b9c0d}", true, false, ipc::EntryOrigin::backfill, std::nullopt},
      {"urn:uuid:0b7f3a4e-9c1d-4f2a-8e3b-5d6c7a8b9c0d", true, false, ipc::EntryOrigin::backfill, std::nullopt},
      {"0b7f3a4e9c1d4f2a8e3b5d6c7a8b9c0d", true, false, ipc::EntryOrigin::backfill, std::nullopt},
      {"macos-42", true, false, ipc::EntryOrigin::import_, std::nullopt},
      {"macos-42", true, true, ipc::EntryOrigin::manual, std::nullopt},
  };
  for (const auto& c : cases) {
    TimeEntry e = entry(c.id, "c1", c.project ? std::optional<std::string>("p") : std::nullopt, at(8));
    e.is_manual = c.manual;
    const auto view = entry_view(e);
    EXPECT_EQ(view.origin, c.origin) << c.id;
    EXPECT_EQ(view.pelu_meeting_uuid, c.meeting) << c.id;
    EXPECT_EQ(view.client_id, "c1");
    EXPECT_EQ(view.duration_minutes, 60);
  }
}

class SuggestionsTest : public ::testing::Test {
 protected:
  std::vector<Client> clients = {client("c1", "Acme"), client("c2", "Off", false)};
  std::vector<Project> projects = {project("a", "c1", "A"), project("b", "c1", "B"), project("c", "c1", "C"),
                                   project("d", "c1", "D"), project("e", "c1", "E"), project("x", "c2", "X"),
                                   project("old", "c1", "Old", false)};
  settings::AppSettings settings;
  state::PersistedRuntime runtime;
};

TEST_F(SuggestionsTest, RecentProjectsWithoutLearning) {
  settings.nudge.learn_app_projects = false;
  runtime.recent_project_ids = {"gone", "x", "a", "b", "old", "c", "d", "e"};
  const auto out = suggestions(settings, runtime, clients, projects, std::string("c"), std::nullopt, std::nullopt, false, at(9));
  ASSERT_TRUE(out.suggestion);
  EXPECT_EQ(out.suggestion->project_id, "a");
  EXPECT_EQ(out.suggestion->reason.kind, ipc::SuggestionReasonKind::recent);
  std::vector<std::string> chips;
  for (const auto& chip : out.chips) chips.push_back(chip.project_id);
  EXPECT_EQ(chips, (std::vector<std::string>{"b", "d", "e"}));
}

TEST_F(SuggestionsTest, TheLearnedProjectOfTheAppInFront) {
  runtime.app_project_associations["code"] = {{"b", 3}, {"a", 3}};
  runtime.recent_project_ids = {"a"};
  const ForegroundIdentity app{"code", "Code"};
  auto out = suggestions(settings, runtime, clients, projects, std::nullopt, app, *at(9).plus_seconds(-30), false, at(9));
  EXPECT_EQ(out.suggestion->project_id, "a");  // half the uses is below the share: nothing learned
  runtime.app_project_associations["code"] = {{"b", 3}, {"a", 1}};
  out = suggestions(settings, runtime, clients, projects, std::nullopt, app, *at(9).plus_seconds(-30), false, at(9));
  ASSERT_TRUE(out.suggestion);
  EXPECT_EQ(out.suggestion->project_id, "b");
  EXPECT_EQ(out.suggestion->reason.kind, ipc::SuggestionReasonKind::app);
  EXPECT_EQ(out.suggestion->reason.app_name, "Code");
  EXPECT_FALSE(out.suggestion->reason.untracked_minutes);  // under a minute
  out = suggestions(settings, runtime, clients, projects, std::nullopt, app, at(8), false, at(9));
  EXPECT_EQ(out.suggestion->reason.untracked_minutes, 60);
  out = suggestions(settings, runtime, clients, projects, std::string("b"), app, at(8), false, at(9));
  EXPECT_EQ(out.suggestion->project_id, "a");  // the learned project is the one left out
  runtime.app_project_associations["code"] = {{"x", 5}};
  out = suggestions(settings, runtime, clients, projects, std::nullopt, app, at(8), false, at(9));
  EXPECT_EQ(out.suggestion->project_id, "a");  // its client is archived
  EXPECT_EQ(out.suggestion->reason.kind, ipc::SuggestionReasonKind::recent);
}

TEST(Prompts, UntrackedAndEmptyTimeline) {
  const auto none = untracked_phase(at(8), true, {}, at(0), at(9));
  EXPECT_FALSE(none);
  const auto timeline = empty_day_timeline();
  EXPECT_EQ(timeline.lane_count, 0);
  EXPECT_FALSE(timeline.is_today);
  EXPECT_EQ(display_path(std::filesystem::path("/tmp/a\xff" "b")), "/tmp/a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace tavo_app::snapshot
