// tools/list and tools/call on a seeded suite container, with a scripted client for the
// questions the gate asks.

#include <gtest/gtest.h>

#include "fake_channel.hpp"
#include "seeded_container.hpp"
#include "protocol/json_text.hpp"
#include "server/initialize.hpp"
#include "server/tools.hpp"

namespace zarvo_mcp::server {
namespace {

using nlohmann::json;
using testing::FakeChannel;
using zarvo_graph::SuiteApp;

TEST(ToolArguments, ReadersApplyTheirDefaults) {
  const json args = json::parse(
      R"({"neg":-5,"frac":2.5,"text":"10","big":18446744073709551615,"ok":7,"zero":0,"b":"true","t":false,"list":["a",1,"b"],"one":"for"})");
  EXPECT_EQ(integer_arg(args, "neg", 30), 0u);
  EXPECT_EQ(integer_arg(args, "frac", 30), 30u);
  EXPECT_EQ(integer_arg(args, "text", 30), 30u);
  EXPECT_EQ(integer_arg(args, "big", 30), 30u);
  EXPECT_EQ(integer_arg(args, "ok", 30), 7u);
  EXPECT_EQ(integer_arg(args, "zero", 30), 0u);
  EXPECT_EQ(integer_arg(args, "absent", 2), 2u);
  EXPECT_EQ(boolean_arg(args, "b", true), true);
  EXPECT_EQ(boolean_arg(args, "t", true), false);
  EXPECT_EQ(string_list_arg(args, "list"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(string_list_arg(args, "one").empty());
  EXPECT_EQ(optional_string_arg(args, "text"), "10");
  EXPECT_FALSE(optional_string_arg(args, "ok"));
}

TEST(ToolCatalogue, TenToolsInOrderWithTheirRequiredArguments) {
  const json tools = tool_definitions();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"search", "query"},        {"get_node", "urn"},
      {"traverse", "from"},       {"list_projects", ""},
      {"list_actions", ""},       {"invoke_action", "action_id"},
      {"get_meeting_transcript", ""}, {"list_nodes", "node_type"},
      {"get_engagement_summary", ""}, {"setup_tracking", "project"}};
  ASSERT_EQ(tools.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const json& tool = tools[i];
    EXPECT_EQ(tool["name"], expected[i].first);
    const json& schema = tool["inputSchema"];
    if (expected[i].second.empty()) {
      EXPECT_FALSE(schema.contains("required")) << expected[i].first;
    } else {
      EXPECT_EQ(schema["required"], json::array({expected[i].second})) << expected[i].first;
    }
    EXPECT_EQ(tool.dump().find("\"default\""), std::string::npos) << expected[i].first;
    EXPECT_FALSE(tool.contains("_meta"));
  }
  EXPECT_EQ(tools[8]["inputSchema"]["properties"], json::object());
  EXPECT_EQ(tools[2]["inputSchema"]["properties"]["edge_types"]["items"], json({{"type", "string"}}));
}

class ToolCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    container.node(SuiteApp::Ranvo, "zarvo:ranvo/invoice/i1", "Invoice Acme", "NULL", R"({"amount":100})", "Invoice Acme",
                   "'100 EUR'");
    container.node(SuiteApp::Ranvo, "zarvo:ranvo/offer/o1", "Offer Acme", "NULL", R"({"amount":5})", "Offer Acme");
    container.node(SuiteApp::Pelu, "zarvo:pelu/meeting/m1", "Kickoff Acme", "NULL", "{}", "Kickoff Acme");
    container.node(SuiteApp::Pelu, "zarvo:pelu/task/k1", "Send Acme notes", "NULL", R"({"done":false})", "Send Acme notes");
    container.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/t1", "Coding", "NULL", "{}", "Coding");
    container.edge("e1", "zarvo:pelu/task/k1", "zarvo:pelu/meeting/m1", "raised_in");
    container.edge("e2", "zarvo:ranvo/offer/o1", "zarvo:pelu/meeting/m1", "about");
    container.edge("e3", "zarvo:pelu/meeting/m1", "zarvo:pelu/meeting/gone", "about");
    state.container = container.path();
  }

  json call(const std::string& name, const json& arguments) {
    auto result = call_tool(state, {{"name", name}, {"arguments", arguments}}, channel);
    EXPECT_TRUE(result);
    return result ? *result : json();
  }
  static std::string text(const json& result) { return result["content"][0]["text"].get<std::string>(); }
  static json answer(const json& result) { return json::parse(text(result)); }

  testing::SeededContainer container;
  ServerState state;
  FakeChannel channel;
};

TEST_F(ToolCalls, RoutingRefusesUnknownNamesAndMissingArguments) {
  struct Case {
    json params;
    std::string text;
  };
  const Case cases[] = {
      {json::parse(R"({"name":"Search"})"), "Unknown tool: Search"},
      {json::parse(R"({"name":"search","arguments":["query"]})"), "Missing 'query'."},
      {json::parse(R"({"name":"get_node","arguments":{"urn":5}})"), "Missing 'urn'."},
      {json::parse(R"({"name":"traverse"})"), "Missing 'from'."},
      {json::parse(R"({"name":"list_nodes"})"), "Missing 'node_type'."},
      {json::parse(R"({"name":"invoke_action"})"), "Missing 'action_id'."},
      {json::parse(R"({"name":"list_nodes","arguments":{"node_type":"task","sensitive_data_confirmed":"true"}})"),
       "Sensitive pelu meeting content (tasks, decisions): ask the user for explicit confirmation, then retry with "
       "sensitive_data_confirmed: true."},
      {json::parse(R"({"name":"list_nodes","arguments":{"node_type":"offer"}})"),
       "Sensitive ranvo financial data: ask the user for explicit confirmation, then retry with "
       "sensitive_data_confirmed: true."},
      {json::parse(R"({"name":"get_meeting_transcript"})"),
       "Sensitive pelu transcript: ask the user for explicit confirmation, then retry with sensitive_data_confirmed: true."},
  };
  for (const auto& c : cases) {
    auto result = call_tool(state, c.params, channel);
    ASSERT_TRUE(result) << c.params.dump();
    EXPECT_EQ(text(*result), c.text);
    EXPECT_EQ((*result)["isError"], true);
  }
  EXPECT_TRUE(channel.sent.empty());
  auto nameless = call_tool(state, json::parse(R"({"name":42})"), channel);
  ASSERT_FALSE(nameless);
  EXPECT_EQ(nameless.error().code, -32602);
  EXPECT_EQ(nameless.error().message, "Invalid params: missing tool name");
}

TEST_F(ToolCalls, TheGateDecidesByConfirmationSettingAndAnswer) {
  struct Case {
    const char* name;
    bool confirmed;
    const char* ranvo_setting;  // nullptr: no file
    bool elicitation;
    std::optional<json> client_answer;
    bool full_view;
    std::size_t questions;
  };
  const Case cases[] = {
      {"unconfirmed", false, "{\"shareContent\":true}", true, json{{"action", "accept"}}, false, 0},
      {"setting on", true, "{\"shareContent\":true}", true, json{{"action", "accept"}}, true, 0},
      {"setting as a string", true, "{\"shareContent\":\"true\"}", false, std::nullopt, false, 0},
      {"asked and accepted", true, nullptr, true, json{{"action", "accept"}}, true, 1},
      {"asked and declined", true, nullptr, true, json{{"action", "decline"}}, false, 1},
      {"accepted with allow false", true, nullptr, true, json{{"action", "accept"}, {"content", {{"allow", false}}}},
       false, 1},
      {"asked without an answer", true, nullptr, true, std::nullopt, false, 1},
      {"no way to ask", true, nullptr, false, std::nullopt, false, 0},
  };
  for (const auto& c : cases) {
    testing::SeededContainer fresh;
    fresh.node(SuiteApp::Ranvo, "zarvo:ranvo/invoice/i1", "Invoice Acme", "NULL", R"({"amount":100})", "Invoice Acme",
               "'100 EUR'");
    if (c.ranvo_setting) fresh.share(SuiteApp::Ranvo, c.ranvo_setting);
    state.container = fresh.path();
    state.client_elicitation = c.elicitation;
    FakeChannel asking;
    asking.answer(c.client_answer);
    auto result = call_tool(state,
                            {{"name", "get_node"},
                             {"arguments", {{"urn", "zarvo:ranvo/invoice/i1"}, {"sensitive_data_confirmed", c.confirmed}}}},
                            asking);
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ((*result)["isError"], false) << c.name;
    const json node = answer(*result)["node"];
    EXPECT_EQ(node["title"], "Invoice Acme") << c.name;
    EXPECT_EQ(node.contains("props"), c.full_view) << c.name;
    EXPECT_EQ(node.contains("subtitle"), c.full_view) << c.name;
    EXPECT_EQ(node.contains("redacted"), !c.full_view) << c.name;
    EXPECT_EQ(text(*result).find("declined"), std::string::npos) << c.name;
    ASSERT_EQ(asking.sent.size(), c.questions) << c.name;
    if (c.questions) {
      EXPECT_EQ(asking.sent[0].params["message"],
                "An AI assistant asks to read your ranvo financial data (invoices, offers, receipts, assets) through "
                "the zarvo MCP server (tool get_node). Allow it for this request?");
    }
  }
}

TEST_F(ToolCalls, ATraversalHoldsBackBothKindsWhenNeitherIsAllowed) {
  const json result = call("traverse", {{"from", "zarvo:pelu/meeting/m1"}, {"sensitive_data_confirmed", true}});
  const json nodes = answer(result)["nodes"];
  ASSERT_EQ(nodes.size(), 2u);
  for (const auto& node : nodes) EXPECT_TRUE(node.contains("redacted")) << node.dump();
  EXPECT_TRUE(channel.sent.empty());
  const json only_raised = call("traverse", {{"from", "zarvo:pelu/meeting/m1"}, {"edge_types", {"raised_in", "nope"}}});
  ASSERT_EQ(answer(only_raised)["nodes"].size(), 1u);
  EXPECT_EQ(answer(only_raised)["nodes"][0]["title"], "");
  EXPECT_EQ(answer(call("traverse", {{"from", "zarvo:pelu/meeting/m1"}, {"depth", 0}})),
            json::parse(R"({"from":"zarvo:pelu/meeting/m1","nodes":[]})"));
}

TEST_F(ToolCalls, ListNodesAsksOnlyForSensitiveTypesAndASettingCountsAtOnce) {
  const json meetings = call("list_nodes", {{"node_type", "meeting"}});
  EXPECT_EQ(meetings["isError"], false);
  EXPECT_EQ(answer(meetings).size(), 1u);
  const json refused = call("list_nodes", {{"node_type", "task"}, {"sensitive_data_confirmed", true}});
  EXPECT_EQ(refused["isError"], true);
  EXPECT_NE(text(refused).find("in the settings of pelu (MCP section)"), std::string::npos);
  container.share(SuiteApp::Pelu, R"({"shareContent": true})");
  const json allowed = call("list_nodes", {{"node_type", "task"}, {"sensitive_data_confirmed", true}});
  EXPECT_EQ(allowed["isError"], false);
  EXPECT_EQ(answer(allowed)[0]["title"], "Send Acme notes");
}

TEST_F(ToolCalls, AConfirmedSearchThatTouchesNothingSensitiveAnswersAsAnUnconfirmedOne) {
  EXPECT_EQ(text(call("search", {{"query", "coding"}, {"sensitive_data_confirmed", true}})),
            text(call("search", {{"query", "coding"}})));
  const json hidden = answer(call("search", {{"query", "acme"}}));
  for (const auto& node : hidden) EXPECT_NE(node["type"], "task");
  container.share(SuiteApp::Pelu, R"({"shareContent": true})");
  bool task_found = false;
  for (const auto& node : answer(call("search", {{"query", "acme"}, {"sensitive_data_confirmed", true}})))
    task_found = task_found || node["type"] == "task";
  EXPECT_TRUE(task_found);
}

TEST_F(ToolCalls, NodeReadsAnswerSoftErrors) {
  EXPECT_EQ(answer(call("get_node", {{"urn", "zarvo:nope/x/1"}})), json({{"error", "invalid urn: zarvo:nope/x/1"}}));
  EXPECT_EQ(answer(call("get_node", {{"urn", "zarvo:pelu/meeting"}})), json({{"error", "invalid urn: zarvo:pelu/meeting"}}));
  const json missing = call("get_node", {{"urn", "zarvo:pelu/meeting/none"}});
  EXPECT_EQ(missing["isError"], false);
  EXPECT_EQ(answer(missing), json({{"error", "not found: zarvo:pelu/meeting/none"}}));
  const json meeting = answer(call("get_node", {{"urn", "zarvo:pelu/meeting/m1"}}));
  ASSERT_EQ(meeting["neighbors"].size(), 3u);
  bool dangling = false;
  for (const auto& neighbor : meeting["neighbors"])
    if (neighbor["to"] == "zarvo:pelu/meeting/gone") dangling = !neighbor.contains("node");
  EXPECT_TRUE(dangling);
}

TEST_F(ToolCalls, InvokeActionRefusesWithASuccessAndSetupTrackingNeedsItsProject) {
  const json result = call("invoke_action", {{"action_id", "tavo.quickTrack"}});
  EXPECT_EQ(result["isError"], false);
  EXPECT_EQ(answer(result), json({{"error", "unknown action: tavo.quickTrack (not in registry)"}}));
  const json tracking = call("setup_tracking", {{"action_id", "tavo.quickTrack"}});
  EXPECT_EQ(tracking["isError"], true);
  EXPECT_EQ(text(tracking), "Missing 'project'.");
}

TEST(Initialize, VersionsFlagsAndInstructions) {
  struct Case {
    json params;
    const char* version;
    bool elicitation, roots, views;
  };
  const Case cases[] = {
      {json::parse(R"({"protocolVersion":"2025-03-26","capabilities":{"elicitation":{},"roots":{}}})"), "2025-03-26", true,
       true, false},
      {json::parse(R"({"protocolVersion":"2099-01-01"})"), "2025-06-18", false, false, false},
      {json::parse(R"({"protocolVersion":5})"), "2025-06-18", false, false, false},
      {json(), "2025-06-18", false, false, false},
      {json::parse(R"({"capabilities":{"extensions":{"io.modelcontextprotocol/ui":{"mimeTypes":["text/html;profile=mcp-app"]}}}})"),
       "2025-06-18", false, false, true},
      {json::parse(R"({"capabilities":{"extensions":{"io.modelcontextprotocol/ui":{"mimeTypes":["TEXT/HTML;profile=mcp-app"]}}}})"),
       "2025-06-18", false, false, false},
  };
  ServerState state;
  for (const auto& c : cases) {
    const json result = handle_initialize(state, c.params);
    EXPECT_EQ(result["protocolVersion"], c.version) << c.params.dump();
    EXPECT_EQ(state.client_elicitation, c.elicitation) << c.params.dump();
    EXPECT_EQ(state.client_roots, c.roots) << c.params.dump();
    EXPECT_EQ(state.client_views, c.views) << c.params.dump();
    EXPECT_EQ(result["capabilities"].contains("resources"), c.views);
    EXPECT_EQ(result["serverInfo"], json({{"name", "zarvo"}, {"version", "1.8.0"}}));
  }
  const std::string instructions = std::string(SERVER_INSTRUCTIONS);
  for (const char* phrase : {"NOT a countdown, alarm or pomodoro app", "Route suite requests directly:", "Privacy:",
                             "The flag alone releases nothing", "Tool results enter the invoking AI client's context.",
                             "Writes:", "A refusal means nothing was done: tell the user, do not retry.",
                             "Two DIFFERENT Tavo requests — do not confuse them:", "tavo.quickTrack", "offene Aufgaben",
                             "letzten Meetings", "Zeit für ein Projekt", "mcpInvocable: false"})
    EXPECT_NE(instructions.find(phrase), std::string::npos) << phrase;
  EXPECT_GT(instructions.size(), 4000u);
}

}  // namespace
}  // namespace zarvo_mcp::server

namespace zarvo_mcp::server {
namespace {

// The store's row readers refuse a column that is not UTF-8, so such bytes reach the writer only
// from values built in memory; the writer still never lets them out raw.
TEST(ToolOutput, TextThatIsNotUtf8GoesOutWithReplacementCharacters) {
  EXPECT_EQ(protocol::compact(json("A\xFF" "B\xE2\x82")), "\"A\xEF\xBF\xBD" "B\xEF\xBF\xBD\"");
  EXPECT_EQ(protocol::pretty(json{{"title", "\xC3"}}), "{\n  \"title\": \"\xEF\xBF\xBD\"\n}");
  testing::SeededContainer container;
  container.core("INSERT INTO engagements (id, title, status, createdAt, updatedAt) VALUES "
                 "('e1', CAST(X'41FF42E282' AS TEXT), 'active', '2024-01-01', '2024-01-01')");
  ServerState state{container.path()};
  FakeChannel channel;
  auto result = call_tool(state, {{"name", "list_projects"}}, channel);
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)["isError"], true);
  EXPECT_EQ((*result)["content"][0]["text"].get<std::string>().rfind("Error: database error: ", 0), 0u);
}

}  // namespace
}  // namespace zarvo_mcp::server
