// Sentences in the palette through the dispatcher: the AI tool is chosen from the tracking flags
// and the programs found in a fresh home and PATH, and runs as a real child process (a small
// script standing in for claude or codex); the suite-intent code is a fake that asks the tool.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "command_dispatch_fixture.hpp"
#include "tavo_app/services/sentence_intents.hpp"
#include "tavo_app/services/suite_services.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_core/log.hpp"
#include "test_support.hpp"
#include "zarvo_ai/backend.hpp"
#include "zarvo_graph/action_registry/palette.hpp"

namespace tavo_app::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// The suite-intent code as a fake until it lands: it offers what the test sets, hands the
// sentence to the tool and makes one proposal of the tool's answer.
class FakeIntents final : public services::SentenceIntents {
 public:
  tavo_core::Result<services::OfferedActions, std::string> offered_actions(zarvo_graph::GraphReader&,
                                                                          const fs::path&) const override {
    return offered;
  }
  tavo_core::Result<std::vector<ipc::SentenceProposal>, std::string> resolve(
      const zarvo_ai::AiBackend& backend, const fs::path& container, const services::OfferedActions& actions,
      const services::SentenceAsk& ask) const override {
    asks.push_back(ask);
    containers.push_back(container);
    EXPECT_EQ(actions.size(), offered.size());
    const zarvo_ai::AiRequest request{"", {{"<sentence>" + ask.sentence + "</sentence>"}}, 0};
    auto answer = backend.ask_with_schema(request, "{}", {});
    if (!answer) return tavo_core::err(answer.error().text());
    return std::vector<ipc::SentenceProposal>{
        {actions.front().def.action_id + ":0", ipc::SuiteApp::ranvo, actions.front().def.action_id, *answer, {}, "{}", false}};
  }

  services::OfferedActions offered;
  mutable std::vector<services::SentenceAsk> asks;
  mutable std::vector<fs::path> containers;
};

services::OfferedActions one_action(const std::string& id) {
  zarvo_graph::action_registry::PaletteAction action;
  action.def.action_id = id;
  action.def.title = "Create invoice";
  action.def.app = zarvo_graph::SuiteApp::Ranvo;
  return {action};
}

constexpr const char* kNoModel =
    "Commands in words need an AI tool with session tracking turned on (Settings › AI sessions).";
constexpr const char* kUnavailable = "The other suite apps cannot be reached right now.";
constexpr const char* kFailed = "The proposal could not be fetched.";

class SentenceDispatch : public CommandDispatch {
 protected:
  void SetUp() override {
    CommandDispatch::SetUp();
    for (const char* folder : {"home", "bin", "tmp"}) fs::create_directories(dir.path() / folder);
  }

  fs::path container() const { return dir.path() / "suite"; }
  fs::path calls_file() const { return dir.path() / "calls.txt"; }
  fs::path prompt_file() const { return dir.path() / "prompt.txt"; }

  // A program of that name in the PATH folder: it keeps its standard input, counts its runs and
  // then runs `then`.
  void install(const std::string& name, const std::string& then = "printf 'Invoice for Acme'") const {
    const auto path = dir.path() / "bin" / name;
    std::ofstream(path) << "#!/bin/sh\ncat > '" << prompt_file().string() << "'\necho " << name << " >> '"
                        << calls_file().string() << "'\n" << then << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  void track(bool claude, bool codex) const {
    state->update_runtime([&](state::PersistedRuntime& runtime) {
      runtime.agent_tracking_enabled.claude = claude;
      runtime.agent_tracking_enabled.codex = codex;
    });
  }
  void link_suite(std::shared_ptr<FakeIntents> with = nullptr) {
    ASSERT_TRUE(state->services().suite->set(
        services::SuiteServices{container(), false, nullptr, nullptr, nullptr, std::move(with)}));
  }
  std::shared_ptr<FakeIntents> link_intents() {
    auto fake = std::make_shared<FakeIntents>();
    fake->offered = one_action("ranvo.createInvoice");
    link_suite(fake);
    return fake;
  }
  std::string calls() const {
    std::ifstream in(calls_file());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string prompt() const {
    std::ifstream in(prompt_file());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  ordered_json sentence(const std::string& text) { return ok("resolve_sentence", {{"sentence", text}}); }
  std::string refused_sentence(const std::string& text) { return refused("resolve_sentence", {{"sentence", text}}); }

  ScopedEnv home{"HOME", (dir.path() / "home").string()};
  ScopedEnv tmp{"TMPDIR", (dir.path() / "tmp").string()};
  ScopedEnv path{"PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin"};
};

TEST_F(SentenceDispatch, TheToolIsClaudeBeforeCodexEachOnlyWhenTrackedAndFound) {
  const ordered_json needs_model = {{"state", "needsModel"}, {"host", nullptr}, {"settings", "Settings › AI sessions"}};
  const ordered_json claude = {{"state", "cloud"}, {"host", "api.anthropic.com"}, {"settings", nullptr}};
  const ordered_json codex = {{"state", "cloud"}, {"host", "api.openai.com"}, {"settings", nullptr}};
  EXPECT_EQ(ok("suite_intent_availability"), needs_model);
  track(true, true);
  EXPECT_EQ(ok("suite_intent_availability"), needs_model);
  install("codex");
  EXPECT_EQ(ok("suite_intent_availability"), codex);
  install("claude");
  EXPECT_EQ(ok("suite_intent_availability"), claude);
  track(false, true);
  EXPECT_EQ(ok("suite_intent_availability"), codex);
  track(true, false);
  EXPECT_EQ(ok("suite_intent_availability"), claude);
  EXPECT_EQ(last_text, R"({"state":"cloud","host":"api.anthropic.com","settings":null})");
  track(false, false);
  EXPECT_EQ(ok("suite_intent_availability"), needs_model);
  EXPECT_EQ(refused_sentence("start a timer"), kNoModel);
}

TEST_F(SentenceDispatch, GermanTextsNameTheGermanSettings) {
  set_settings([](settings::AppSettings& s) { s.language = "de"; });
  EXPECT_EQ(ok("suite_intent_availability")["settings"], "Einstellungen › KI-Sitzungen");
  EXPECT_EQ(refused_sentence("start a timer"),
            "Für Aufträge in Worten braucht Tavo ein KI-Werkzeug mit eingeschalteter Sitzungserfassung "
            "(Einstellungen › KI-Sitzungen).");
  install("claude", "exit 1");
  track(true, false);
  auto intents = link_intents();
  EXPECT_EQ(refused_sentence("zwei Stunden gestern"), "Der Vorschlag konnte nicht geholt werden.");
  ASSERT_EQ(intents->asks.size(), 1u);
  EXPECT_EQ(intents->asks[0].language, "de");
}

TEST_F(SentenceDispatch, TrackedCodexThatIsNotFoundIsNoTool) {
  link_intents();
  track(false, true);
  install("claude");
  EXPECT_EQ(refused_sentence("start a timer"), kNoModel);
  EXPECT_EQ(ok("suite_intent_availability")["state"], "needsModel");
  EXPECT_EQ(calls(), "");
}

TEST_F(SentenceDispatch, DemoModeHasNoTool) {
  install("claude");
  state::LoadOptions demo;
  demo.demo = true;
  state = load(std::move(demo));
  ASSERT_TRUE(state);
  shell->state = state;
  track(true, true);
  EXPECT_EQ(ok("suite_intent_availability")["state"], "needsModel");
  EXPECT_EQ(refused_sentence("start a timer"), kNoModel);
}

TEST_F(SentenceDispatch, TheToolIsCheckedBeforeTheSuite) {
  EXPECT_EQ(refused_sentence("start a timer"), kNoModel);
  install("claude");
  track(true, false);
  EXPECT_EQ(refused_sentence("start a timer"), kUnavailable);
  // A suite without the suite-intent code cannot turn sentences into actions either.
  link_suite();
  EXPECT_EQ(refused_sentence("start a timer"), kUnavailable);
  EXPECT_EQ(calls(), "");
}

TEST_F(SentenceDispatch, BlankSentencesAndNoOfferedActionsStartNoTool) {
  install("claude");
  track(true, false);
  auto intents = link_intents();
  EXPECT_EQ(sentence("   \t "), ordered_json::array());
  EXPECT_EQ(sentence(""), ordered_json::array());
  intents->offered.clear();
  EXPECT_EQ(sentence("start a timer"), ordered_json::array());
  EXPECT_EQ(calls(), "");
  EXPECT_TRUE(intents->asks.empty());
}

TEST_F(SentenceDispatch, TheFirst500CharactersReachTheTool) {
  install("claude");
  track(true, false);
  auto intents = link_intents();
  std::string text;
  for (int i = 0; i < 800; ++i) text += i < 500 ? "ä" : "x";
  const auto proposals = sentence(text);
  ASSERT_EQ(proposals.size(), 1u);
  EXPECT_EQ(proposals[0]["id"], "ranvo.createInvoice:0");
  EXPECT_EQ(proposals[0]["title"], "Invoice for Acme");
  EXPECT_EQ(calls(), "claude\n");
  ASSERT_EQ(intents->asks.size(), 1u);
  std::string first;
  for (int i = 0; i < 500; ++i) first += "ä";
  EXPECT_EQ(intents->asks[0].sentence, first);
  EXPECT_EQ(intents->asks[0].language, "en");
  EXPECT_EQ(intents->containers[0], container());
  EXPECT_NE(prompt().find("<sentence>" + first + "</sentence>"), std::string::npos);
  EXPECT_EQ(prompt().find('x'), std::string::npos);
}

TEST_F(SentenceDispatch, AFailingToolIsLoggedAndAnsweredWithTheFailedText) {
  install("codex", "echo 'quota exceeded' >&2; exit 3");
  track(false, true);
  link_intents();
  tavo_core::log::Capture capture;
  EXPECT_EQ(refused_sentence("two hours yesterday on Website"), kFailed);
  EXPECT_EQ(calls(), "codex\n");
  const auto logged = warnings(capture, "zarvo_mcp::suite_palette");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind("palette sentence not resolved: ", 0), 0u) << logged[0];
  EXPECT_NE(logged[0].find("quota exceeded"), std::string::npos) << logged[0];
}

}  // namespace
}  // namespace tavo_app::testing
