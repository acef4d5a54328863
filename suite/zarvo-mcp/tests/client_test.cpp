#include "client/client.hpp"

#include <gtest/gtest.h>

#include "fake_channel.hpp"

namespace zarvo_mcp::client {
namespace {

using nlohmann::json;
using testing::FakeChannel;

TEST(ClientCapabilities, OnlyObjectsCount) {
  struct Case {
    json params;
    bool elicitation, roots;
  };
  const Case cases[] = {
      {json::parse(R"({"capabilities":{"elicitation":{},"roots":{"listChanged":true}}})"), true, true},
      {json::parse(R"({"capabilities":{"elicitation":true,"roots":null}})"), false, false},
      {json::parse(R"({"capabilities":{"elicitation":"yes"}})"), false, false},
      {json::parse(R"({"capabilities":[]})"), false, false},
      {json(), false, false},
  };
  for (const auto& c : cases) {
    const auto flags = capabilities(c.params);
    EXPECT_EQ(flags.elicitation, c.elicitation) << c.params.dump();
    EXPECT_EQ(flags.roots, c.roots) << c.params.dump();
  }
}

TEST(AskPermission, TheAnswersActionAndAllowDecide) {
  struct Case {
    std::optional<json> answer;
    ElicitationOutcome outcome;
  };
  const Case cases[] = {
      {json::parse(R"({"action":"accept"})"), ElicitationOutcome::Allowed},
      {json::parse(R"({"action":"accept","content":{"allow":true}})"), ElicitationOutcome::Allowed},
      {json::parse(R"({"action":"accept","content":{"allow":"false"}})"), ElicitationOutcome::Allowed},
      {json::parse(R"({"action":"accept","content":{"allow":false}})"), ElicitationOutcome::Declined},
      {json::parse(R"({"action":"decline"})"), ElicitationOutcome::Declined},
      {json::parse(R"({"action":"cancel"})"), ElicitationOutcome::Declined},
      {json::parse(R"({"action":1})"), ElicitationOutcome::NoAnswer},
      {json::parse(R"([])"), ElicitationOutcome::NoAnswer},
      {std::nullopt, ElicitationOutcome::NoAnswer},
  };
  for (const auto& c : cases) {
    FakeChannel channel;
    channel.answer(c.answer);
    EXPECT_EQ(ask_permission(channel, "May I?"), c.outcome) << (c.answer ? c.answer->dump() : "none");
    ASSERT_EQ(channel.sent.size(), 1u);
    EXPECT_EQ(channel.sent[0].method, "elicitation/create");
    EXPECT_EQ(channel.sent[0].params.dump(),
              R"({"message":"May I?","requestedSchema":{"properties":{"allow":{"default":true,"description":"Allow this once","title":"Allow","type":"boolean"}},"required":["allow"],"type":"object"}})");
  }
}

TEST(ListRoots, FileUrisBecomeFoldersAndOtherRootsAreSkipped) {
  FakeChannel channel;
  channel.answer(json::parse(
      R"({"roots":[{"uri":"file:///home/a%20b"},{"uri":"file://LOCALHOST/srv"},{"uri":"file://host/x"},{"name":"n"},3,{"uri":"file:///bad%2"}]})"));
  const auto roots = list_roots(channel);
  ASSERT_TRUE(roots);
  EXPECT_EQ(*roots, (std::vector<std::filesystem::path>{"/home/a b", "/srv"}));
  EXPECT_EQ(channel.sent[0].method, "roots/list");
  EXPECT_EQ(channel.sent[0].params, json::object());
  for (const char* answer : {R"({})", R"({"roots":{}})"}) {
    FakeChannel other;
    other.answer(json::parse(answer));
    EXPECT_FALSE(list_roots(other)) << answer;
  }
  FakeChannel silent;
  EXPECT_FALSE(list_roots(silent));
}

TEST(FileUriToPath, Table) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"file:///home/user/project", "/home/user/project"},
      {"file://localhost/tmp", "/tmp"},
      {"file://LocalHost/tmp", "/tmp"},
      {"file://example.com/tmp", std::nullopt},
      {"file:///a%20b", "/a b"},
      {"file:///a%2", std::nullopt},
      {"file:///a%zz", std::nullopt},
      {"file:///a+b", "/a+b"},
      {"file:///C:/Users/x", "C:/Users/x"},
      {"file:///C", "/C"},
      {"file:///%FF", std::nullopt},
      {"file://", std::nullopt},
      {"file://nohost", std::nullopt},
      {"http:///x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(file_uri_to_path(c.uri), c.path) << c.uri;
}

}  // namespace
}  // namespace zarvo_mcp::client
