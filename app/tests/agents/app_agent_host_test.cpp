// The application's side of agent tracking on a real store and application state: settings,
// projects named in words, timer starts beside the user's own, stops under the timer rules,
// desktop activity, the review nudge and titles; and the neutral answers once the state is gone.

#include <gtest/gtest.h>

#include "agents/agent_state_fixture.hpp"
#include "tavo_app/agents/app_agent_host.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::testing {
namespace {

using services::agents::AppAgentHost;
using tavo_core::log::Level;

class AppAgentHostTest : public AgentStateFixture {
 protected:
  void SetUp() override {
    AgentStateFixture::SetUp();
    host = std::make_shared<AppAgentHost>(std::weak_ptr<const state::AppState>(state));
  }
  void drop_holders() override { host.reset(); }
  std::string description_of(const std::string& id) {
    return query_text("SELECT entry_description FROM time_entry WHERE id = '" + id + "'");
  }

  std::shared_ptr<AppAgentHost> host;
};

TEST_F(AppAgentHostTest, WithTheStateGoneEveryOperationAnswersNeutrally) {
  const std::string project = add_project("Web");
  const std::string running = add_running(project, utc(2026, 3, 5, 9, 0));
  set_settings([](settings::AppSettings& s) {
    s.agents.idle_minutes.claude = 40;
    s.agents.statusline_enabled = false;
    s.activity_capture_enabled = true;
  });
  ASSERT_EQ(host->agent_settings().idle_minutes.claude, 40);
  state.reset();

  EXPECT_EQ(host->agent_settings(), tavo_agents::AgentSettings{});
  EXPECT_EQ(host->agent_settings().idle_minutes.codex, 15);
  EXPECT_TRUE(host->agent_settings().statusline_enabled);
  EXPECT_TRUE(host->may_track());
  EXPECT_FALSE(host->resolve_project("Web"));
  EXPECT_TRUE(host->running_entries().empty());
  auto started = host->start_timer(project, "repo");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "shutting down");
  EXPECT_FALSE(host->finalize_entry(running, std::nullopt));
  EXPECT_EQ(host->desktop_active_minutes(utc(2026, 3, 5, 9, 0), utc(2026, 3, 5, 10, 0)), 0u);
  host->offer_session_review({});
  host->apply_session_title(running, "Titel");
  host->request_snapshot();
}

TEST_F(AppAgentHostTest, SettingsAreTheApplicationsAgentSettings) {
  set_settings([](settings::AppSettings& s) {
    s.agents.idle_minutes.antigravity = 3;
    s.agents.project_mapping = {{"/home/u/repo", "Acme / Web"}};
  });
  const auto got = host->agent_settings();
  EXPECT_EQ(got.idle_minutes.antigravity, 3);
  EXPECT_EQ(got.project_mapping.at("/home/u/repo"), "Acme / Web");
}

TEST_F(AppAgentHostTest, TrackingMayNotRunWhileAnUpdateInstalls) {
  EXPECT_TRUE(host->may_track());
  state->install_gate().lock()->installing = true;
  EXPECT_FALSE(host->may_track());
  state->install_gate().lock()->installing = false;
  EXPECT_TRUE(host->may_track());
}

TEST_F(AppAgentHostTest, AReferenceResolvesToExactlyOneActiveProject) {
  const std::string web = add_project("Web", "Acme");
  const std::string website = add_project("Website", "Other");
  const std::string campsite = add_project("Campsite", "Other");
  const std::string api = add_project("Web / API", "Acme");
  const std::string inactive = add_project("Archive", "Acme");
  exec("UPDATE project SET is_active = 0 WHERE id = '" + inactive + "'");
  const std::string orphan = add_project("Orphan", "Acme");
  // Client ids the store's own writes would refuse, as an older or a synced store may hold them.
  exec("PRAGMA foreign_keys = OFF");
  exec("UPDATE project SET client_id = 'no-such-client' WHERE id = '" + orphan + "'");
  const std::string upper = add_project("Upper", "Acme");
  exec("UPDATE project SET client_id = upper(client_id) WHERE id = '" + upper + "'");
  exec("PRAGMA foreign_keys = ON");

  struct Case {
    std::string reference;
    std::optional<std::string> project;
  };
  const std::vector<Case> cases = {
      {"web", web},                  // equality decides before the prefix pass
      {"site", std::nullopt},        // Website and Campsite in the third pass
      {"Websi", website},            // prefix pass
      {"camp", campsite},
      {"Acme / Web", web},           // only Acme's projects
      {"acme / Web / API", api},     // the project part keeps its " / "
      {"Other / Web", website},
      {" / Camp", campsite},         // an empty client part considers all projects
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"Archive", std::nullopt},     // not active
      {"Orphan", orphan},            // a missing client still a candidate
      {"Acme / Orphan", std::nullopt},
      {"Acme / Upper", upper},       // client ids compared ignoring ASCII case
      {"Nobody / Web", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = host->resolve_project(c.reference);
    if (c.project) {
      ASSERT_TRUE(got) << c.reference;
      EXPECT_EQ(got->project_id, *c.project) << c.reference;
    } else {
      EXPECT_FALSE(got) << c.reference << " gave " << (got ? got->project_name : "");
    }
  }
  auto stored_name = host->resolve_project("ACME / web / api");
  ASSERT_TRUE(stored_name);
  EXPECT_EQ(stored_name->project_name, "Web / API");
}

TEST_F(AppAgentHostTest, ASessionTimerRunsBesideTheUsersOwnAndKeepsItsLabelTrimmed) {
  const std::string project = add_project("Web");
  const std::string own = add_running(project, utc(2026, 3, 5, 9, 0));
  tavo_core::log::Capture capture;
  auto started = host->start_timer(project, "  my-repo  ");
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(running_count(), 2);
  EXPECT_EQ(description_of(*started), "my-repo");
  EXPECT_TRUE(capture.contains(Level::info, "tavo_app::orchestrator::timers",
                               "timer started " + *started + " (Parallel, DeepLink, 0 stopped)"));

  clock->advance(std::chrono::seconds(5));
  auto blank = host->start_timer(add_project("Docs"), "   ");
  ASSERT_TRUE(blank) << blank.error();
  EXPECT_EQ(description_of(*blank), "   ");

  const auto running = host->running_entries();
  ASSERT_EQ(running.size(), 3u);
  std::set<std::string> ids;
  for (const auto& r : running) ids.insert(r.entry_id);
  EXPECT_EQ(ids, (std::set<std::string>{own, *started, *blank}));
  EXPECT_EQ(running.back().entry_id, own);  // newest start first
  EXPECT_EQ(running.back().project_id, project);
}

TEST_F(AppAgentHostTest, ARefusedStartGivesTheTranslatedText) {
  auto started = host->start_timer("no-such-project", "repo");
  ASSERT_FALSE(started);
  EXPECT_FALSE(started.error().empty());
  EXPECT_EQ(running_count(), 0);
}

TEST_F(AppAgentHostTest, FinalizingStopsTheEntryAndReadsItBack) {
  const std::string project = add_project("Web");
  const std::string entry = add_running(project, utc(2026, 3, 5, 9, 0));
  auto done = host->finalize_entry(entry, utc(2026, 3, 5, 9, 40));
  ASSERT_TRUE(done);
  EXPECT_EQ(done->entry_id, entry);
  EXPECT_EQ(done->project_id, project);
  EXPECT_EQ(done->client_id, client_of(project));
  EXPECT_EQ(done->project_name, "Web");
  EXPECT_EQ(done->start, utc(2026, 3, 5, 9, 0));
  EXPECT_EQ(done->end, utc(2026, 3, 5, 9, 40));
  EXPECT_EQ(running_count(), 0);
  EXPECT_FALSE(host->finalize_entry(entry, std::nullopt));  // no longer running
  EXPECT_FALSE(host->finalize_entry("no-such-entry", std::nullopt));

  const std::string now_entry = add_running(project, utc(2026, 3, 5, 9, 50));
  auto at_now = host->finalize_entry(now_entry, std::nullopt);
  ASSERT_TRUE(at_now);
  EXPECT_EQ(at_now->end, utc(2026, 3, 5, 10, 0));
}

TEST_F(AppAgentHostTest, DesktopActivityCountsTheMinutesTheSpanTouches) {
  // Only the samples inside the span count: 9:00:40, 9:01:20 and 9:02:05.
  for (auto at : {utc(2026, 3, 5, 8, 59, 50), utc(2026, 3, 5, 9, 0, 40), utc(2026, 3, 5, 9, 1, 20),
                  utc(2026, 3, 5, 9, 2, 5), utc(2026, 3, 5, 9, 2, 30)}) {
    ASSERT_TRUE(store().insert_activity_sample("code", "Code", std::nullopt, at));
  }
  const Instant from = utc(2026, 3, 5, 9, 0, 30);
  const Instant to = utc(2026, 3, 5, 9, 2, 10);
  EXPECT_EQ(host->desktop_active_minutes(from, to), 0u);  // capture switched off
  set_settings([](settings::AppSettings& s) { s.activity_capture_enabled = true; });
  EXPECT_EQ(host->desktop_active_minutes(from, to), 3u);  // minutes 9:00, 9:01 and 9:02
  EXPECT_EQ(host->desktop_active_minutes(from, from), 0u);
  EXPECT_EQ(host->desktop_active_minutes(to, from), 0u);
}

TEST_F(AppAgentHostTest, AFinishedSessionBecomesThePendingReviewNudge) {
  const std::string project = add_project("Web");
  tavo_agents::FinishedAgentSession session{"e1", project, client_of(project), "Web",
                                            utc(2026, 3, 5, 9, 0), utc(2026, 3, 5, 9, 30), 30, 20};
  host->offer_session_review(session);
  auto inner = state->lock_prompts();
  ASSERT_TRUE(inner->nudge);
  ASSERT_TRUE(inner->nudge->ai_session);
  EXPECT_EQ(inner->nudge->ai_session->entry_id, "e1");
  EXPECT_EQ(inner->nudge->ai_session->active_minutes, 20);
  EXPECT_EQ(inner->nudge->ai_session->wallclock_minutes, 30);
}

TEST_F(AppAgentHostTest, ATitleBecomesTheDescriptionAndAGoneEntryIsDroppedQuietly) {
  const std::string project = add_project("Web");
  const std::string entry = add_running(project, utc(2026, 3, 5, 9, 0));
  const auto before = webhooks->names().size();
  host->apply_session_title(entry, "Login-Fehler beheben");
  EXPECT_EQ(description_of(entry), "Login-Fehler beheben");
  EXPECT_EQ(running_count(), 1);
  EXPECT_GT(webhooks->names().size(), before);

  tavo_core::log::Capture capture;
  exec("DELETE FROM time_entry WHERE id = '" + entry + "'");
  host->apply_session_title(entry, "Anderer Titel");
  EXPECT_TRUE(capture.records().empty());
}

}  // namespace
}  // namespace tavo_app::testing
