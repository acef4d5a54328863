// The palette's commands, its sentence actions, invoking through the dispatcher and the ask
// links, over a real suite container; ranvo runs in this process (its presence held, the real
// action worker answering) where a run must finish.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "suite_container.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_graph/action_registry/palette.hpp"
#include "zarvo_graph/action_worker.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/graph_reader.hpp"
#include "zarvo_mcp/suite_palette/palette.hpp"

namespace zarvo_mcp::suite_palette {

void PrintTo(const SuiteCommand& c, std::ostream* out) {
  *out << c.id << "|" << c.title << "|" << c.client.value_or("-") << "|" << c.params_json << "|" << c.asks << c.running
       << c.starts_in_background;
}

namespace {

using namespace std::chrono_literals;
using zarvo_graph::SuiteApp;
using Kind = SuiteActionOutcome::Kind;
using action_dispatcher::DispatchOutcome;

class Palette : public ::testing::Test {
 protected:
  Palette() : home_("HOME", (dir_.path() / "home").string()) {
    auto core = zarvo_graph::core_store::CoreStore::open(container_.path());
    EXPECT_TRUE(core);
    const auto now = tavo_core::Instant::now();
    EXPECT_TRUE(core->upsert_organization(10s, {"o1", "Acme", {}, {}, {}, {}, now, now}));
    EXPECT_TRUE(core->upsert_engagement(10s, {"e1", "Website", "o1", {}, "EUR", {}, false, now, now}));
    const std::vector<zarvo_graph::ActionRegistration> actions = {
        {"ranvo.createInvoice", "Create invoice", "{}",
         R"({"safe":true,"title":{"de":"Rechnung erstellen","en":"Create invoice"},"paletteParams":{"z":1,"a":"x"}})", now,
         SuiteApp::Ranvo},
        {"ranvo.report", "Report", R"({"required":["projectName"],"properties":{"projectName":{"type":"string"}}})",
         R"({"safe":true,"projectParam":"projectName","title":{"de":"Bericht"}})", now, SuiteApp::Ranvo},
        {"ranvo.secret", "Secret", "{}", R"({"safe":"true"})", now, SuiteApp::Ranvo},
        {"pelu.record", "Record", R"({"required":["topic"]})", R"({"safe":true,"askLink":"pelu://record"})", now,
         SuiteApp::Pelu},
        {"vux.call", "Call", "{}", R"({"safe":true})", now, SuiteApp::Vux},
        {"tavo.quickTrack", "Quick track", "{}", R"({"safe":true})", now, SuiteApp::Tavo},
        {"core.note", "Note", "{}", R"({"safe":true})", now, SuiteApp::Core},
    };
    EXPECT_TRUE(core->register_actions(10s, actions));
  }

  std::vector<SuiteCommand> commands(const AppProbes& probes, const std::string& language = "en") {
    auto reader = zarvo_graph::GraphReader::open(container_.path());
    auto listed = commands_for(reader, SuiteApp::Tavo, language, probes);
    EXPECT_TRUE(listed);
    return listed ? *listed : std::vector<SuiteCommand>{};
  }

  tavo_testing::TempDir dir_;
  tavo_testing::ScopedEnv home_;
  zarvo_graph::testing::SuiteContainer container_;
};

TEST_F(Palette, CommandsOfInstalledApplicationsWithTheirProbes) {
  const AppProbes probes{[](SuiteApp app) { return app != SuiteApp::Vux; }, [](SuiteApp app) { return app == SuiteApp::Pelu; },
                         [](SuiteApp) { return true; }};
  const std::vector<SuiteCommand> expected = {
      {"pelu.record@ask", "pelu.record", SuiteApp::Pelu, "Record …", std::nullopt, "{}", true, true, false},
      {"ranvo.createInvoice", "ranvo.createInvoice", SuiteApp::Ranvo, "Create invoice", std::nullopt, "{}", false, false, true},
      {"ranvo.report@e1", "ranvo.report", SuiteApp::Ranvo, "Bericht: Website", "Acme", R"({"projectName":"Website"})", false,
       false, true},
  };
  EXPECT_EQ(commands(probes), expected);
  EXPECT_EQ(commands(probes, "de")[1].title, "Rechnung erstellen");
  EXPECT_EQ(commands(probes, "de")[2].title, "Bericht: Website");
  const AppProbes nothing_registered{probes.installed, [](SuiteApp) { return false; }, [](SuiteApp) { return false; }};
  EXPECT_FALSE(commands(nothing_registered)[1].starts_in_background);
  EXPECT_FALSE(commands(nothing_registered)[0].starts_in_background);
  // Nothing installed in the fresh home, nothing registered: no commands.
  auto listed = list_commands(container_.path(), SuiteApp::Tavo, "en");
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
}

TEST_F(Palette, SentenceActionsKeepTheAskingApplicationsOwn) {
  auto reader = zarvo_graph::GraphReader::open(container_.path());
  auto actions = intent_actions(reader, SuiteApp::Tavo, [](SuiteApp app) { return app == SuiteApp::Ranvo; });
  ASSERT_TRUE(actions);
  std::vector<std::string> ids;
  for (const auto& action : *actions) ids.push_back(action.def.action_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"ranvo.createInvoice", "ranvo.report", "tavo.quickTrack"}));
  EXPECT_EQ((*actions)[1].project_param, "projectName");
}

TEST_F(Palette, AskLinksAreFoundWhetherInstalledOrNot) {
  EXPECT_EQ(ask_link(container_.path(), SuiteApp::Tavo, "pelu.record@ask").value(), "pelu://record");
  EXPECT_EQ(ask_link(container_.path(), SuiteApp::Tavo, "ranvo.createInvoice").value(), std::nullopt);
  EXPECT_EQ(ask_link(container_.path(), SuiteApp::Tavo, "nothing").value(), std::nullopt);
}

TEST_F(Palette, InvokeGatesBeforeTheContainer) {
  const auto unknown = SuiteActionOutcome{Kind::unknown_action, SuiteApp::Core, std::nullopt};
  for (const char* id : {"tavo.quickTrack", "core.note", "nowhere.x", "ranvo", ""})
    EXPECT_EQ(invoke(std::nullopt, SuiteApp::Tavo, id, "{}", "unavailable").value(), unknown) << id;
  EXPECT_EQ(invoke(std::nullopt, SuiteApp::Tavo, "ranvo.createInvoice", std::string(16'385, ' '), "unavailable").value(),
            (SuiteActionOutcome{Kind::invalid_params, SuiteApp::Ranvo, "params too large"}));
  EXPECT_EQ(invoke(std::nullopt, SuiteApp::Tavo, "ranvo.createInvoice", "{}", "unavailable").error(), "unavailable");
}

TEST_F(Palette, InvokedActionsRunThroughTheDispatcher) {
  auto presence =
      zarvo_graph::app_registry::AppRegistry(container_.path()).register_app(SuiteApp::Ranvo, "/opt/ranvo/ranvo", "1.0");
  ASSERT_TRUE(presence);
  std::vector<std::string> params_seen;
  auto worker = zarvo_graph::action_worker::ActionWorker::create(
      container_.path(), SuiteApp::Ranvo,
      [&](const std::string&, const std::string& params) -> tavo_core::Result<std::string, std::string> {
        params_seen.push_back(params);
        return std::string(R"({"dialog":"Rechnung erstellt."})");
      });
  worker->start();
  std::string big = R"({"memo":")" + std::string(16'384 - 11, 'm') + "\"}";
  ASSERT_EQ(big.size(), 16'384u);
  EXPECT_EQ(invoke(container_.path(), SuiteApp::Tavo, "ranvo.createInvoice", big, "unavailable").value(),
            (SuiteActionOutcome{Kind::done, SuiteApp::Ranvo, "Rechnung erstellt."}));
  ASSERT_EQ(params_seen.size(), 1u);
  EXPECT_EQ(params_seen[0].size(), 16'384u + 14);  // the defaults a and z joined it
  EXPECT_EQ(invoke(container_.path(), SuiteApp::Tavo, "ranvo.secret", "{}", "unavailable").value(),
            (SuiteActionOutcome{Kind::not_offered, SuiteApp::Ranvo, std::nullopt}));
  EXPECT_EQ(invoke(container_.path(), SuiteApp::Tavo, "ranvo.report", "[]", "unavailable").value(),
            (SuiteActionOutcome{Kind::invalid_params, SuiteApp::Ranvo, "params must be a JSON object"}));
  EXPECT_EQ(invoke(container_.path(), SuiteApp::Tavo, "pelu.gone", "{}", "unavailable").value(),
            (SuiteActionOutcome{Kind::unknown_action, SuiteApp::Pelu, std::nullopt}));
  EXPECT_EQ(invoke(container_.path(), SuiteApp::Tavo, "pelu.record", R"({"topic":"x"})", "unavailable").value(),
            (SuiteActionOutcome{Kind::not_installed, SuiteApp::Pelu, std::nullopt}));
  worker->stop();
}

TEST(PaletteOutcome, WhatTheUserSees) {
  struct Case {
    DispatchOutcome outcome;
    SuiteActionOutcome seen;
  };
  const auto app = SuiteApp::Ranvo;
  const Case cases[] = {
      {DispatchOutcome::done("q", R"({"asking":true,"reason":"timerRunning","running":"Website"})"),
       {Kind::timer_running, app, "Website"}},
      {DispatchOutcome::done("q", R"({"asking":true,"reason":"timerRunning","running":3})"), {Kind::timer_running, app, {}}},
      {DispatchOutcome::done("q", R"({"asking":true,"reason":"other","dialog":"Fertig."})"), {Kind::done, app, "Fertig."}},
      {DispatchOutcome::done("q", R"({"asking":"true","reason":"timerRunning","dialog":"Ja"})"), {Kind::done, app, "Ja"}},
      {DispatchOutcome::done("q", R"({"asking":1,"reason":"timerRunning"})"), {Kind::done, app, {}}},
      {DispatchOutcome::done("q", R"({"dialog":5})"), {Kind::done, app, {}}},
      {DispatchOutcome::done("q", R"("ok")"), {Kind::done, app, {}}},
      {DispatchOutcome::failed("q", "action failed"), {Kind::failed, app, "action failed"}},
      {DispatchOutcome::not_finished("q"), {Kind::queued, app, {}}},
      {DispatchOutcome::app_not_installed(SuiteApp::Pelu), {Kind::not_installed, app, {}}},
      {DispatchOutcome::unknown_action(), {Kind::unknown_action, app, {}}},
      {DispatchOutcome::not_allowed(), {Kind::not_offered, app, {}}},
      {DispatchOutcome::invalid("missing required param 'a'"), {Kind::invalid_params, app, "missing required param 'a'"}},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome_of(c.outcome, app), c.seen) << c.outcome.result_json;
}

}  // namespace
}  // namespace zarvo_mcp::suite_palette
