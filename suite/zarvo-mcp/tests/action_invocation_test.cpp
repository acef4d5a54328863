// invoke_action on a real suite container: actions registered through the core store, runs
// taken up by the real action worker in this process (for core, or for an owner whose
// presence this process holds), and the client's answers scripted.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "action_dispatcher/invocation.hpp"
#include "fake_channel.hpp"
#include "protocol/json_text.hpp"
#include "server/consent.hpp"
#include "server/tools.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_graph/action_worker.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/graph_reader.hpp"

namespace zarvo_mcp::testing {
namespace {

namespace fs = std::filesystem;
namespace ad = zarvo_mcp::action_dispatcher;
using namespace std::chrono_literals;
using nlohmann::json;
using zarvo_graph::ActionState;
using zarvo_graph::SuiteApp;

// How the in-process worker treats a question of the owning application.
enum class Hook { None, Allow, Deny, Hold };

class Invocation : public ::testing::Test {
 protected:
  Invocation() : container_variable_("ZARVO_CONTAINER_DIR", (dir_.path() / "elsewhere").string()) {
    auto core = zarvo_graph::core_store::CoreStore::open(container());
    EXPECT_TRUE(core) << core.error().message();
    state_.container = container();
  }

  fs::path container() const { return dir_.path() / "suite"; }

  void action(const std::string& id, SuiteApp app, const std::string& dispatch, const std::string& schema = "{}",
              const std::string& title = "Registry title") {
    auto core = zarvo_graph::core_store::CoreStore::open(container());
    ASSERT_TRUE(core);
    ASSERT_TRUE(core->register_actions(10s, {{id, title, schema, dispatch, tavo_core::Instant::now(), app}}));
  }

  // The real worker for the application, answering with the parameters or the handler given.
  void worker_for(SuiteApp app, Hook hook = Hook::None, zarvo_graph::action_worker::ActionHandler handler = {}) {
    if (!handler)
      handler = [](const std::string&, const std::string& params) -> tavo_core::Result<std::string, std::string> {
        return params;
      };
    worker_ = zarvo_graph::action_worker::ActionWorker::create(container(), app, std::move(handler));
    if (hook != Hook::None)
      worker_->set_confirmation_hook([this, hook](zarvo_graph::action_worker::PendingConfirmation question) {
        if (hook != Hook::Hold) return question.answer(hook == Hook::Allow);
        const std::lock_guard lock(held_mutex_);
        held_.push_back(std::move(question));
      });
    worker_->start();
  }

  std::vector<zarvo_graph::QueuedAction> rows() {
    std::vector<zarvo_graph::QueuedAction> out;
    auto core = zarvo_graph::core_store::CoreStore::open(container());
    auto connection = core->lock_connection();
    auto ids = connection->connection().prepare("SELECT id FROM action_queue ORDER BY createdAt");
    std::vector<std::string> found;
    while (ids && *ids->step()) found.push_back(ids->get_text(0));
    auto reader = zarvo_graph::GraphReader::open(container());
    for (const auto& id : found)
      if (auto row = reader.queued_action(id); row && *row) out.push_back(**row);
    return out;
  }
  std::string state_text(const std::string& id) {
    auto core = zarvo_graph::core_store::CoreStore::open(container());
    auto connection = core->lock_connection();
    auto state = connection->connection().prepare("SELECT state FROM action_queue WHERE id = ?1");
    state->bind(1, id);
    const auto stepped = state->step();
    return stepped && *stepped ? state->get_text(0) : std::string();
  }

  json confirm(std::string_view id, std::string_view params, FakeChannel& channel) {
    auto text = server::confirm_action(state_, id, params, channel);
    EXPECT_TRUE(text) << text.error().message();
    return text ? json::parse(*text) : json();
  }
  json dispatch(const std::string& id, std::string_view params, bool confirm_in_app, std::chrono::milliseconds budget) {
    auto resolved = ad::resolve_action(container(), id, params);
    EXPECT_TRUE(resolved && resolved->action);
    auto text = ad::dispatch_action(container(), *resolved->action, params, confirm_in_app, budget);
    EXPECT_TRUE(text) << text.error().message();
    return text ? json::parse(*text) : json();
  }

  tavo_testing::TempDir dir_;
  tavo_testing::ScopedEnv container_variable_;
  server::ServerState state_;
  std::shared_ptr<zarvo_graph::action_worker::ActionWorker> worker_;
  std::mutex held_mutex_;
  std::vector<zarvo_graph::action_worker::PendingConfirmation> held_;
};

std::string cannot_ask(const std::string& id, const std::string& app) {
  return id + " changes data in " + app +
         ", so it needs the user's confirmation, but this AI client cannot ask them (no MCP elicitation) and " + app +
         " cannot ask in its own window. Nothing was done. Tell the user they can run it themselves in " + app +
         " or its Ctrl/Cmd+K palette.";
}

TEST_F(Invocation, RefusalsComeInTheirOrderAndQueueNothing) {
  action("core.user", SuiteApp::Core, R"({"userOnly":true})");
  action("tavo.editTimeEntry", SuiteApp::Tavo, R"({"readOnly":true})");
  action("ranvo.false", SuiteApp::Ranvo, R"({"safe":false,"confirmsInApp":true})");
  action("ranvo.text", SuiteApp::Ranvo, R"({"safe":"true"})");
  action("vux.broken", SuiteApp::Vux, "not json");
  action("core.needs", SuiteApp::Core, R"({"safe":true})", R"({"required":[1,"who","what"]})");
  action("core.numbers", SuiteApp::Core, R"({"safe":true})", R"({"required":[1,2]})");
  const std::string user_only =
      " can only be started by the user in the zarvo apps (it records, dictates, notifies another person or opens a "
      "call); it is not invocable through MCP. Nothing was started. Tell the user they can start it themselves, e.g. "
      "from the app or its Ctrl/Cmd+K palette.";
  auto not_offered = [](const std::string& id, const std::string& app) {
    return id + " is not offered to other applications by " + app + "; it is not invocable through MCP. Nothing was started.";
  };
  struct Case {
    std::string id, params, refusal;
  };
  const Case cases[] = {
      {"core.Needs", "{}", "unknown action: core.Needs (not in registry)"},
      {"core.user", "{}", "core.user" + user_only},
      {"tavo.editTimeEntry", "{}", not_offered("tavo.editTimeEntry", "Tavo")},
      {"ranvo.false", "{}", not_offered("ranvo.false", "ranvo")},
      {"ranvo.text", "{}", not_offered("ranvo.text", "ranvo")},
      {"vux.broken", "{}", not_offered("vux.broken", "Vux")},
      {"core.needs", R"({"what":1})", "missing required param 'who' for core.needs"},
      {"core.needs", R"({"who":null})", "missing required param 'what' for core.needs"},
      {"core.needs", R"(["who","what"])", "missing required param 'who' for core.needs"},
      {"core.needs", R"("who")", "missing required param 'who' for core.needs"},
  };
  for (const bool elicitation : {false, true}) {
    state_.client_elicitation = elicitation;
    for (const auto& c : cases) {
      FakeChannel channel;
      channel.answer(json{{"action", "accept"}});
      EXPECT_EQ(confirm(c.id, c.params, channel), json({{"error", c.refusal}})) << c.id << " " << c.params;
      EXPECT_TRUE(channel.sent.empty()) << c.id;
    }
  }
  EXPECT_TRUE(rows().empty());
  // Only string names are required, and the params need not be an object then.
  auto numbers = ad::resolve_action(container(), "core.numbers", "[]");
  ASSERT_TRUE(numbers);
  EXPECT_TRUE(numbers->action);
}

TEST_F(Invocation, ConsentFollowsTheDescriptorTheClientAndItsAnswer) {
  action("core.read", SuiteApp::Core, R"({"safe":true,"readOnly":true})");
  action("core.write", SuiteApp::Core, R"({"safe":true,"title":{"en":"Write it"}})");
  action("core.confirming", SuiteApp::Core, R"({"safe":true,"confirmsInApp":true})");
  worker_for(SuiteApp::Core, Hook::Allow);
  const json declined_write = {{"error", "The user declined core.write; nothing was done. Do not retry it."}};
  struct Case {
    const char* name;
    std::string id;
    bool elicitation;
    std::optional<json> answer;
    std::size_t questions;
    std::optional<std::string> queued_state;  // the row's stored state after the call, nothing: no row
    std::optional<json> refusal;
  };
  const Case cases[] = {
      {"read-only, asking client", "core.read", true, json{{"action", "accept"}}, 0, "done", {}},
      {"read-only, no elicitation", "core.read", false, {}, 0, "done", {}},
      {"accept allow true", "core.write", true, json{{"action", "accept"}, {"content", {{"allow", true}}}}, 1, "done", {}},
      {"accept without content", "core.write", true, json{{"action", "accept"}}, 1, "done", {}},
      {"accept allow text", "core.write", true, json{{"action", "accept"}, {"content", {{"allow", "no"}}}}, 1, "done", {}},
      {"accept allow false", "core.write", true, json{{"action", "accept"}, {"content", {{"allow", false}}}}, 1, {},
       declined_write},
      {"decline", "core.write", true, json{{"action", "decline"}}, 1, {}, declined_write},
      {"cancel", "core.write", true, json{{"action", "cancel"}}, 1, {}, declined_write},
      {"confirming, accepted by the client", "core.confirming", true, json{{"action", "accept"}}, 1, "done", {}},
      {"confirming, error answer", "core.confirming", true, std::nullopt, 1, "done", {}},
      {"confirming, answer without action", "core.confirming", true, json{{"content", {}}}, 1, "done", {}},
      {"confirming, no elicitation", "core.confirming", false, {}, 0, "done", {}},
      {"plain, error answer", "core.write", true, std::nullopt, 1, {}, json{{"error", cannot_ask("core.write", "zarvo")}}},
      {"plain, answer not an object", "core.write", true, json::array(), 1, {},
       json{{"error", cannot_ask("core.write", "zarvo")}}},
      {"plain, no elicitation", "core.write", false, {}, 0, {}, json{{"error", cannot_ask("core.write", "zarvo")}}},
  };
  for (const auto& c : cases) {
    const auto before = rows().size();
    state_.client_elicitation = c.elicitation;
    FakeChannel channel;
    channel.answer(c.answer);
    const json answer = confirm(c.id, R"({"n":1})", channel);
    ASSERT_EQ(channel.sent.size(), c.questions) << c.name;
    if (c.questions) {
      EXPECT_EQ(channel.sent[0].method, "elicitation/create");
      EXPECT_EQ(channel.sent[0].params["requestedSchema"]["required"], json::array({"allow"}));
    }
    const auto after = rows();
    if (!c.queued_state) {
      EXPECT_EQ(after.size(), before) << c.name;
      EXPECT_EQ(answer, *c.refusal) << c.name;
      continue;
    }
    ASSERT_EQ(after.size(), before + 1) << c.name;
    EXPECT_EQ(state_text(after.back().id), *c.queued_state) << c.name;
    EXPECT_EQ(answer, json({{"id", after.back().id}, {"ok", true}, {"result", {{"n", 1}}}})) << c.name;
  }
}

TEST_F(Invocation, TheTimeTrackerIsNamedThreeTimesWhenNobodyCanAsk) {
  action("tavo.quickTrack", SuiteApp::Tavo, R"({"safe":true})");
  FakeChannel channel;
  const auto refusal = confirm("tavo.quickTrack", "{}", channel)["error"].get<std::string>();
  EXPECT_EQ(refusal, cannot_ask("tavo.quickTrack", "Tavo"));
  std::size_t named = 0;
  for (auto at = refusal.find("Tavo"); at != std::string::npos; at = refusal.find("Tavo", at + 1)) ++named;
  EXPECT_EQ(named, 3u);
}

TEST_F(Invocation, TheQuestionShowsTwelveCleanParametersInKeyOrder) {
  action("core.write", SuiteApp::Core, R"({"safe":true,"title":{"de":"Schreiben","en":"Write it"}})");
  action("core.untitled", SuiteApp::Core, R"({"safe":true,"title":{"de":"Nur deutsch"}})");
  action("ranvo.issueInvoice", SuiteApp::Ranvo, R"({"safe":true})", "{}", "Issue invoice");
  json params = json::object();
  for (int i = 0; i < 13; ++i) params[fmt::format("k{:02}", i)] = i;
  params["a\nforged: yes\nAllow it?\n"] = "v";
  params["b"] = std::string(500, 'x');
  params["c"] = "line\none\u0085two\u007f";
  params["d"] = json{{"x", "a\nb"}, {"y", {1, nullptr}}};
  const auto registered = [&](const std::string& id) {
    return *ad::resolve_action(container(), id, "{}")->action;
  };
  const std::string question = server::action_question(registered("core.write"), protocol::compact(params));
  const std::vector<std::string> expected = {
      "An AI assistant wants to run this zarvo action:",
      "Write it (core.write)",
      "aforged: yesAllow it?: v",
      "b: " + std::string(200, 'x'),
      "c: lineonetwo",
      R"(d: {"x":"a\nb","y":[1,null]})",
      "k00: 0", "k01: 1", "k02: 2", "k03: 3", "k04: 4", "k05: 5", "k06: 6", "k07: 7",
      "Allow it?"};
  EXPECT_EQ(question, fmt::format("{}", fmt::join(expected, "\n")));
  EXPECT_EQ(server::action_question(registered("core.untitled"), "[1,2]"),
            "An AI assistant wants to run this zarvo action:\nRegistry title (core.untitled)\nAllow it?");
  EXPECT_EQ(server::action_question(registered("ranvo.issueInvoice"), "not json"),
            "An AI assistant wants to run this ranvo action:\nIssue invoice (ranvo.issueInvoice)\nAllow it?");

  // The question the client gets is that one.
  state_.client_elicitation = true;
  FakeChannel channel;
  channel.answer(json{{"action", "decline"}});
  confirm("core.write", protocol::compact(params), channel);
  ASSERT_EQ(channel.sent.size(), 1u);
  EXPECT_EQ(channel.sent[0].params["message"], question);
}

TEST_F(Invocation, RunsTheOwnerConfirmsReportTheirStateWithTheBudgetInForce) {
  action("core.confirming", SuiteApp::Core, R"({"safe":true,"confirmsInApp":true})");
  action("core.plain", SuiteApp::Core, R"({"safe":true})");
  const json confirm_note = {
      {"queued", true},
      {"state", "pending"},
      {"note", "zarvo asks the user to confirm this action in its own window; it runs only if they allow it there within "
               "2 minutes. Tell the user to confirm it in zarvo; do not invoke it again."}};
  // A question the owner leaves open keeps the run "confirming", which reads as pending.
  worker_for(SuiteApp::Core, Hook::Hold);
  json asking = dispatch("core.confirming", "{}", true, 1s);
  EXPECT_EQ(state_text(asking["id"]), "confirming");
  asking.erase("id");
  EXPECT_EQ(asking, confirm_note);
  worker_->stop();

  // Allowed there and still running when the budget is spent: the running note, with that budget.
  std::atomic<bool> release{false};
  worker_for(SuiteApp::Core, Hook::Allow, [&](const std::string&, const std::string&) -> tavo_core::Result<std::string, std::string> {
    while (!release) std::this_thread::sleep_for(10ms);
    return std::string("{}");
  });
  json running = dispatch("core.confirming", "{}", true, 2s);
  release = true;
  running.erase("id");
  EXPECT_EQ(running, json({{"queued", true}, {"state", "running"}, {"note", "target app did not finish within 2s"}}));
  worker_->stop();

  // Allowed there and finished within the budget: the outcome itself.
  worker_for(SuiteApp::Core, Hook::Deny);
  const json refused = dispatch("core.confirming", "{}", true, 5s);
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["error"], zarvo_graph::action_worker::kRefusedText);
  worker_->stop();

  // Nobody takes the runs up.
  json pending = dispatch("core.confirming", "{}", true, 300ms);
  const std::string first = pending["id"];
  pending.erase("id");
  EXPECT_EQ(pending, confirm_note);
  EXPECT_EQ(state_text(first), "pending-confirm");
  json unclaimed = dispatch("core.plain", "{}", false, 1s);
  unclaimed.erase("id");
  EXPECT_EQ(unclaimed, json({{"queued", true},
                             {"state", "pending"},
                             {"note", "target app did not take the request up within 1s; unless it does within 2 "
                                      "minutes of enqueueing, it expires unrun"}}));
}

TEST_F(Invocation, AnOwnerThatRunsIsNotStartedAndItsRunIsAwaited) {
  action("ranvo.issueInvoice", SuiteApp::Ranvo, R"({"safe":true})");
  auto presence = zarvo_graph::app_registry::AppRegistry(container()).register_app(
      SuiteApp::Ranvo, dir_.path() / "apps" / "ranvo-sibling", "1.0");
  ASSERT_TRUE(presence);
  worker_for(SuiteApp::Ranvo);
  const json done = dispatch("ranvo.issueInvoice", R"({"a":[1]})", false, 5s);
  EXPECT_EQ(done["result"], json({{"a", {1}}}));
  EXPECT_FALSE(fs::exists(zarvo_graph::app_registry::launching_marker_path(container(), SuiteApp::Ranvo)));
  EXPECT_EQ(state_text(done["id"]), "done");
}

TEST(SettledResult, EveryStateOfTheRow) {
  auto queued = [](ActionState state, std::optional<std::string> result, std::optional<std::string> error) {
    zarvo_graph::QueuedAction row;
    row.id = "q";
    row.state = state;
    row.result_json = std::move(result);
    row.error_text = std::move(error);
    return std::optional<zarvo_graph::QueuedAction>(row);
  };
  struct Case {
    std::optional<zarvo_graph::QueuedAction> row;
    json result;
  };
  const Case cases[] = {
      {queued(ActionState::Done, std::nullopt, {}), {{"id", "q"}, {"ok", true}, {"result", json::object()}}},
      {queued(ActionState::Done, "Gebucht.", {}), {{"id", "q"}, {"ok", true}, {"result", "Gebucht."}}},
      {queued(ActionState::Done, R"({"b":[1,2],"a":"x"})", {}),
       {{"id", "q"}, {"ok", true}, {"result", {{"a", "x"}, {"b", {1, 2}}}}}},
      {queued(ActionState::Done, "null", {}), {{"id", "q"}, {"ok", true}, {"result", nullptr}}},
      {queued(ActionState::Failed, {}, std::nullopt), {{"id", "q"}, {"ok", false}, {"error", "action failed"}}},
      {queued(ActionState::Failed, {}, "Abgelehnt"), {{"id", "q"}, {"ok", false}, {"error", "Abgelehnt"}}},
      {queued(ActionState::Pending, {}, {}),
       {{"id", "q"},
        {"queued", true},
        {"state", "pending"},
        {"note", "target app did not take the request up within 8s; unless it does within 2 minutes of enqueueing, it "
                 "expires unrun"}}},
      {queued(ActionState::Running, {}, {}),
       {{"id", "q"}, {"queued", true}, {"state", "running"}, {"note", "target app did not finish within 8s"}}},
      {std::nullopt, {{"id", "q"}, {"queued", true}, {"note", "enqueued; target app not reachable"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ad::settled_result("q", c.row, 8s), c.result) << c.result.dump();
  EXPECT_EQ(protocol::pretty(ad::settled_result("q", std::nullopt, 8s)),
            "{\n  \"id\": \"q\",\n  \"note\": \"enqueued; target app not reachable\",\n  \"queued\": true\n}");
}

TEST(DisplayNames, OneForEachApplication) {
  std::vector<std::string> names;
  for (const auto app : zarvo_graph::kSuiteApps) names.emplace_back(ad::display_name(app));
  EXPECT_EQ(names, (std::vector<std::string>{"pelu", "Tavo", "ranvo", "zarvo", "Vux"}));
}

TEST(InvokeActionTool, AStoreFailureIsAnErrorResult) {
  tavo_testing::TempDir dir;
  std::ofstream(dir.path() / "core.sqlite") << "not a database, but long enough to be read as one's header";
  server::ServerState state{dir.path()};
  FakeChannel channel;
  auto result = server::call_tool(state, {{"name", "invoke_action"}, {"arguments", {{"action_id", "core.x"}}}}, channel);
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)["isError"], true);
  EXPECT_EQ((*result)["content"][0]["text"].get<std::string>().rfind("Error: ", 0), 0u);
}

}  // namespace
}  // namespace zarvo_mcp::testing
