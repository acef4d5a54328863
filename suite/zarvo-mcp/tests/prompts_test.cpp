#include "prompts/prompts.hpp"

#include <gtest/gtest.h>

namespace zarvo_mcp::prompts {
namespace {

using nlohmann::json;

std::string message_text(const json& result) { return result["messages"][0]["content"]["text"].get<std::string>(); }

TEST(PromptCatalogue, ThreePromptsInOrderWithTheirArguments) {
  const json list = list_json();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["name"], "week_review");
  EXPECT_EQ(list[1]["name"], "prepare_invoice");
  EXPECT_EQ(list[2]["name"], "meeting_follow_up");
  EXPECT_EQ(list[0]["arguments"][0]["required"], false);
  EXPECT_EQ(list[1]["arguments"][0]["required"], true);
  EXPECT_EQ(list[1]["arguments"][0]["description"], "The client's name as shown in list_projects.");
  EXPECT_EQ(list[2]["arguments"], json::array());
  EXPECT_EQ(list[0]["arguments"][0]["description"],
            "Which week, e.g. \"last week\" or a start date (YYYY-MM-DD). Default: the current week.");
}

TEST(PromptGet, FailuresNameTheirReason) {
  struct Case {
    json params;
    const char* message;
  };
  const Case cases[] = {
      {json(), "Invalid params: missing prompt name"},
      {json::parse(R"({"name":5})"), "Invalid params: missing prompt name"},
      {json::parse(R"({"name":"Week_review"})"), "Invalid params: unknown prompt: Week_review"},
      {json::parse(R"({"name":"prepare_invoice"})"), "Invalid params: missing required argument: client"},
      {json::parse(R"({"name":"prepare_invoice","arguments":{"client":"   "}})"),
       "Invalid params: missing required argument: client"},
      {json::parse(R"({"name":"prepare_invoice","arguments":{"client":"\u0001"}})"),
       "Invalid params: missing required argument: client"},
      {json::parse(R"({"name":"prepare_invoice","arguments":{"client":7}})"),
       "Invalid params: missing required argument: client"},
  };
  for (const auto& c : cases) {
    auto result = get(c.params);
    ASSERT_FALSE(result) << c.params.dump();
    EXPECT_EQ(result.error().message, c.message);
  }
}

TEST(PromptGet, ArgumentsAreCleanedCollapsedAndCut) {
  auto invoice = get(json::parse(R"({"name":"prepare_invoice","arguments":{"client":"  Acme \t\n  GmbH ","x":1}})"));
  ASSERT_TRUE(invoice);
  const std::string text = message_text(*invoice);
  EXPECT_EQ(text.rfind("Prepare an invoice for the client \"Acme GmbH\".\n", 0), 0u) << text;
  EXPECT_NE(text.find("whose client matches \"Acme GmbH\" (case-insensitive)"), std::string::npos);
  EXPECT_EQ((*invoice)["description"],
            "Collect the unbilled, billable time of a client's projects so an invoice can be written in ranvo.");
  EXPECT_EQ((*invoice)["messages"][0]["role"], "user");

  json long_week = {{"name", "week_review"}, {"arguments", {{"week", std::string(300, 'w')}}}};
  auto week = get(long_week);
  ASSERT_TRUE(week);
  EXPECT_NE(message_text(*week).find("\"" + std::string(200, 'w') + "\"."), std::string::npos);
  EXPECT_EQ(message_text(*week).find(std::string(201, 'w')), std::string::npos);
}

TEST(PromptGet, MissingOrOddArgumentsFallBack) {
  for (const char* params : {R"({"name":"week_review"})", R"({"name":"week_review","arguments":{"week":""}})",
                             R"({"name":"week_review","arguments":[1]})", R"({"name":"week_review","arguments":"x"})"}) {
    auto result = get(json::parse(params));
    ASSERT_TRUE(result) << params;
    EXPECT_EQ(message_text(*result).rfind("Review my tracked time in Tavo for the current week (Monday to today).", 0), 0u);
  }
  auto follow_up = get(json::parse(R"({"name":"meeting_follow_up","arguments":"x"})"));
  ASSERT_TRUE(follow_up);
  const std::string text = message_text(*follow_up);
  EXPECT_EQ(text.rfind("Follow up my latest pelu meeting.\n", 0), 0u);
  const std::string rules_tail = "- Answer in the user's language. Say plainly when data is missing instead of guessing.";
  EXPECT_EQ(text.substr(text.size() - rules_tail.size()), rules_tail);
  EXPECT_NE(text.find("it, show it.\n\nRules:\n- Use only the zarvo tools; they read local data and change nothing.\n"),
            std::string::npos);
}

}  // namespace
}  // namespace zarvo_mcp::prompts
