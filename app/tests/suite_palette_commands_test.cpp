// The palette's suite commands for real, through the dispatcher, over a real suite container:
// ranvo runs in this process (its presence held, the real action worker answering), and a
// sentence goes to a fake codex (a script first on PATH) and back through the suite-intent code.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "command_dispatch_fixture.hpp"
#include "tavo_app/services/sentence_intents.hpp"
#include "tavo_app/services/suite_services.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "zarvo_graph/action_registry/tavo_actions.hpp"
#include "zarvo_graph/action_worker.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/core_store/core_store.hpp"

namespace tavo_app::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using zarvo_graph::SuiteApp;

constexpr const char* kUnavailableText = "The other suite apps cannot be reached right now.";

class SuitePaletteDispatch : public CommandDispatch {
 protected:
  void SetUp() override {
    CommandDispatch::SetUp();
    for (const char* folder : {"home", "bin", "tmp"}) fs::create_directories(dir.path() / folder);
    auto core = zarvo_graph::core_store::CoreStore::open(container());
    ASSERT_TRUE(core);
    const auto now = tavo_core::Instant::now();
    ASSERT_TRUE(core->upsert_organization(10s, {"o1", "Acme", {}, {}, {}, {}, now, now}));
    ASSERT_TRUE(core->upsert_engagement(10s, {"e1", "Website", "o1", {}, "EUR", {}, false, now, now}));
    auto actions = zarvo_graph::action_registry::tavo_action_registrations(now);
    actions.push_back({"ranvo.createInvoice", "Create invoice", R"({"properties":{"clientName":{"type":"string"}}})",
                       R"({"safe":true,"title":{"de":"Rechnung erstellen","en":"Create invoice"}})", now, SuiteApp::Ranvo});
    actions.push_back({"ranvo.secret", "Secret", "{}", R"({"safe":"true"})", now, SuiteApp::Ranvo});
    ASSERT_TRUE(core->register_actions(10s, actions));
    ASSERT_TRUE(state->services().suite->set(services::SuiteServices{
        .container = container(), .default_container = false, .sync = nullptr,
        .intents = services::suite_sentence_intents()}));
  }
  fs::path container() const { return dir.path() / "suite"; }

  // ranvo as a running sibling: its presence held here, its runs answered by the real worker.
  void run_ranvo() {
    auto presence = zarvo_graph::app_registry::AppRegistry(container()).register_app(SuiteApp::Ranvo, "/opt/ranvo/ranvo", "1.0");
    ASSERT_TRUE(presence);
    presence_.emplace(std::move(*presence));
    worker_ = zarvo_graph::action_worker::ActionWorker::create(
        container(), SuiteApp::Ranvo, [](const std::string&, const std::string&) -> tavo_core::Result<std::string, std::string> {
          return std::string(R"({"dialog":"Rechnung erstellt."})");
        });
    worker_->start();
  }
  void TearDown() override {
    if (worker_) worker_->stop();
    CommandDispatch::TearDown();
  }

  ScopedEnv home{"HOME", (dir.path() / "home").string()};
  ScopedEnv tmp{"TMPDIR", (dir.path() / "tmp").string()};
  ScopedEnv path{"PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin"};
  std::optional<zarvo_graph::app_registry::AppPresence> presence_;
  std::shared_ptr<zarvo_graph::action_worker::ActionWorker> worker_;
};

TEST_F(SuitePaletteDispatch, ARunningSiblingsActionsAreListedAndRun) {
  // Not installed anywhere yet: nothing to list.
  EXPECT_EQ(ok("suite_commands"), ordered_json::array());
  run_ranvo();
  const ordered_json listed = ordered_json::parse(
      R"([{"id":"ranvo.createInvoice","actionId":"ranvo.createInvoice","app":"ranvo","title":"Create invoice",)"
      R"("client":null,"paramsJson":"{}","asks":false,"running":true,"startsInBackground":false}])");
  EXPECT_EQ(ok("suite_commands"), listed);
  set_settings([](settings::AppSettings& s) { s.language = "de"; });
  EXPECT_EQ(ok("suite_commands")[0]["title"], "Rechnung erstellen");

  const auto invoke = [&](const std::string& id, const std::string& params) {
    return ok("invoke_suite_action", {{"actionId", id}, {"paramsJson", params}});
  };
  EXPECT_EQ(invoke("ranvo.createInvoice", R"({"clientName":"Acme"})"),
            ordered_json::parse(R"({"outcome":"done","app":"ranvo","line":"Rechnung erstellt."})"));
  EXPECT_EQ(invoke("ranvo.secret", "{}"), ordered_json::parse(R"({"outcome":"notOffered","app":"ranvo","line":null})"));
  EXPECT_EQ(invoke("ranvo.createInvoice", "[1]"),
            ordered_json::parse(R"({"outcome":"invalidParams","app":"ranvo","line":"params must be a JSON object"})"));
  EXPECT_EQ(invoke("tavo.quickTrack", "{}"), ordered_json::parse(R"({"outcome":"unknownAction","app":"core","line":null})"));
}

TEST_F(SuitePaletteDispatch, AskLinksOfUnknownRowsAreUnavailable) {
  EXPECT_EQ(refused("open_suite_ask_link", {{"rowId", "ranvo.createInvoice"}}), kUnavailableText);
  EXPECT_EQ(refused("open_suite_ask_link", {{"rowId", "nothing"}}), kUnavailableText);
}

TEST_F(SuitePaletteDispatch, ASentenceBecomesAProposalWithItsFacts) {
  std::ofstream(dir.path() / "bin" / "codex")
      << "#!/bin/sh\ncat > /dev/null\ncat <<'EOF'\nSure:\n```json\n"
         R"({"candidates":[{"actionId":"tavo.addTimeEntry","params":{"projectId":"Website","start":"gestern"},)"
         R"("assumed":[],"durationMinutes":120}]})"
         "\n```\nEOF\n";
  fs::permissions(dir.path() / "bin" / "codex", fs::perms::owner_all);
  state->update_runtime([](state::PersistedRuntime& runtime) { runtime.agent_tracking_enabled.codex = true; });
  const auto proposals = ok("resolve_sentence", {{"sentence", "gestern 2 Stunden Website"}});
  ASSERT_EQ(proposals.size(), 1u) << proposals;
  const auto& proposal = proposals[0];
  EXPECT_EQ(proposal["id"], "tavo.addTimeEntry:0");
  EXPECT_EQ(proposal["app"], "tavo");
  EXPECT_EQ(proposal["title"], "Add time entry");
  EXPECT_EQ(proposal["adjustInApp"], true);
  std::vector<std::string> ids;
  for (const auto& fact : proposal["facts"]) ids.push_back(fact["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"projectId", "day", "duration", "start", "description"}));
  EXPECT_EQ(proposal["facts"][0]["value"], "Website · Acme");
  EXPECT_EQ(proposal["facts"][2]["value"], "2:00");
  EXPECT_EQ(proposal["facts"][2]["assumed"], false);
  EXPECT_EQ(proposal["facts"][3]["value"], "09:00");
  EXPECT_EQ(proposal["facts"][3]["assumed"], true);
  EXPECT_EQ(proposal["params"]["projectId"], "e1");
  EXPECT_TRUE(proposal["params"]["start"].get<std::string>().ends_with("T09:00:00+01:00") ||
              proposal["params"]["start"].get<std::string>().ends_with("T09:00:00+02:00"));
}

}  // namespace
}  // namespace tavo_app::testing
