#include <gtest/gtest.h>

#include "graph_service/billing.hpp"
#include "graph_service/entries.hpp"
#include "graph_service/node_view.hpp"
#include "graph_service/results.hpp"
#include "protocol/json_text.hpp"
#include "seeded_container.hpp"

namespace zarvo_mcp::graph_service {
namespace {

using nlohmann::json;
using zarvo_graph::SuiteApp;
using zarvo_graph::SuiteUrn;

zarvo_graph::NodeRecord node(const std::string& urn, const std::string& props = "{}") {
  auto record = zarvo_graph::NodeRecord::new_node(*SuiteUrn::parse(urn), "Title", tavo_core::Instant::now());
  return std::move(record).with_props_json(props).with_subtitle("Sub");
}

TEST(NodeView, SensitiveKindsAreHeldBackUnlessAllowed) {
  struct Case {
    const char* urn;
    bool allow;
    std::vector<std::string> keys;
    bool financial_touched, meeting_touched;
  };
  const Case cases[] = {
      {"zarvo:ranvo/invoice/1", false, {"app", "redacted", "title", "type", "urn"}, true, false},
      {"zarvo:ranvo/invoice/1", true, {"app", "props", "subtitle", "title", "type", "urn"}, true, false},
      {"zarvo:pelu/task/1", false, {"app", "redacted", "title", "type", "urn"}, false, true},
      {"zarvo:pelu/decision/1", true, {"app", "props", "subtitle", "title", "type", "urn"}, false, true},
      {"zarvo:pelu/meeting/1", false, {"app", "props", "subtitle", "title", "type", "urn"}, false, false},
      {"zarvo:ranvo/Invoice/1", false, {"app", "props", "subtitle", "title", "type", "urn"}, false, false},
  };
  for (const auto& c : cases) {
    DataAccess access;
    access.allow_financial = c.allow;
    access.allow_meeting_content = c.allow;
    const json view = node_view(access, node(c.urn, R"({"amount":5})"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : view.items()) keys.push_back(key);
    EXPECT_EQ(keys, c.keys) << c.urn << " allow " << c.allow;
    EXPECT_EQ(access.touched_financial, c.financial_touched) << c.urn;
    EXPECT_EQ(access.touched_meeting_content, c.meeting_touched) << c.urn;
    if (!c.allow && c.meeting_touched) {
      EXPECT_EQ(view["title"], "");
    }
  }
}

TEST(NodeView, PropsThatAreNoJsonAreLeftOutAndTheTimeIsRoundedToMilliseconds) {
  DataAccess access;
  auto record = node("zarvo:ranvo/offer/1", "not json");
  record.timestamp = tavo_core::Instant::from_civil(2025, 3, 4, 9, 15, 0, 999'500'000);
  const json view = node_view(access, record);
  EXPECT_FALSE(view.contains("props"));
  EXPECT_EQ(view["redacted"], kFinancialRedacted);
  EXPECT_EQ(view["timestamp"], "2025-03-04T09:15:01.000Z");
}

TEST(ProjectEntry, RatesStatusAndClient) {
  struct Case {
    std::optional<double> rate;
    std::string rate_text;  // empty: no key
  };
  const Case cases[] = {{85.0, "85"}, {85.5, "85.5"}, {1e16, "1e+16"}, {std::nullopt, ""}};
  const OrganizationNames names = {{"o1", "Acme"}};
  for (const auto& c : cases) {
    zarvo_graph::Engagement engagement;
    engagement.id = "e1";
    engagement.title = "Site";
    engagement.org_id = "o1";
    engagement.default_hourly_rate = c.rate;
    const json entry = project_entry(engagement, names);
    EXPECT_EQ(entry["client"], "Acme");
    EXPECT_EQ(entry["status"], "active");
    if (c.rate_text.empty()) {
      EXPECT_FALSE(entry.contains("hourlyRate"));
    } else {
      EXPECT_EQ(protocol::compact(entry["hourlyRate"]), c.rate_text);
    }
  }
  zarvo_graph::Engagement archived;
  archived.archived = true;
  archived.org_id = "unknown";
  const json entry = project_entry(archived, names);
  EXPECT_EQ(entry["status"], "archived");
  EXPECT_FALSE(entry.contains("client"));
}

TEST(ActionEntry, FlagsTitlesAndSchema) {
  struct Case {
    const char* dispatch;
    const char* schema;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"safe":true,"title":{"en":"Track"}})", R"({"description":"Starts","type":"object"})",
       R"({"actionId":"tavo.quickTrack","app":"tavo","description":"Starts","paramSchema":{"description":"Starts","type":"object"},"safe":true,"title":"T","titles":{"en":"Track"}})"},
      {R"({"safe":true,"userOnly":true})", "[1]",
       R"({"actionId":"tavo.quickTrack","app":"tavo","mcpInvocable":false,"paramSchema":[1],"safe":true,"title":"T","userOnly":"only the user can start this in the zarvo apps; invoke_action refuses it"})"},
      {R"({})", "",
       R"({"actionId":"tavo.quickTrack","app":"tavo","mcpInvocable":false,"title":"T"})"},
      {"no json", "no json",
       R"({"actionId":"tavo.quickTrack","app":"tavo","mcpInvocable":false,"title":"T"})"},
  };
  for (const auto& c : cases) {
    zarvo_graph::ActionRegistration action;
    action.action_id = "tavo.quickTrack";
    action.title = "T";
    action.param_schema_json = c.schema;
    action.dispatch_json = c.dispatch;
    EXPECT_EQ(protocol::compact(action_entry(action)), c.expected) << c.dispatch;
  }
}

TEST(NeighborEntry, AMissingEndKeepsTheEdge) {
  zarvo_graph::EdgeRecord edge{"x", *SuiteUrn::parse("zarvo:pelu/task/1"), *SuiteUrn::parse("zarvo:pelu/meeting/2"),
                                zarvo_graph::EdgeType::RaisedIn, std::nullopt, SuiteApp::Pelu, tavo_core::Instant::now()};
  zarvo_graph::EdgeWithNode neighbor{std::move(edge), std::nullopt};
  DataAccess access;
  EXPECT_EQ(protocol::compact(neighbor_entry(neighbor, access)),
            R"({"edge":"raised_in","from":"zarvo:pelu/task/1","to":"zarvo:pelu/meeting/2"})");
  EXPECT_EQ(error_json("not found: x"), "{\n  \"error\": \"not found: x\"\n}");
  EXPECT_EQ(string_items(json::parse(R"(["a",1,"b",null])")), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(string_items(json("for")).empty());
}

TEST(BillingFacts, WholeNumbersAndRequiredMembers) {
  const auto facts = time_entry_facts(node("zarvo:tavo/timeentry/1",
      R"({"billedMinutes":45.9,"effectiveRateCents":1e30,"currencyCode":"EUR","billable":2.5,"invoiceRef":"","orgId":"o"})"));
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->billed_minutes, 45);
  EXPECT_EQ(facts->rate_cents, std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(facts->billable);
  EXPECT_FALSE(facts->invoice_ref);
  EXPECT_EQ(facts->org_id, "o");
  for (const char* props : {R"({"billedMinutes":1,"effectiveRateCents":1})",
                            R"({"billedMinutes":1,"effectiveRateCents":1,"currencyCode":""})",
                            R"({"billedMinutes":"1","effectiveRateCents":1,"currencyCode":"EUR"})", "[]", "x"})
    EXPECT_FALSE(time_entry_facts(node("zarvo:tavo/timeentry/1", props))) << props;
  EXPECT_FALSE(time_entry_facts(node("zarvo:tavo/timeentry/1",
                                     R"({"billedMinutes":1,"effectiveRateCents":1,"currencyCode":"EUR","billable":0.5})"))
                   ->billable);
}

TEST(BillingReadiness, RoundsEachEntryAndGroupsByEngagementAndCurrency) {
  auto fact = [](std::string urn, std::int64_t minutes, std::int64_t rate, std::optional<std::string> engagement,
                 std::optional<std::string> org, std::string currency = "EUR", bool billable = true,
                 std::optional<std::string> invoice = std::nullopt) {
    return TimeEntryFacts{std::move(urn), std::move(currency), std::move(invoice), std::move(engagement),
                          std::move(org), minutes, rate, billable};
  };
  const auto readiness = billing_readiness({
      fact("u:1", 90, 10000, "e1", "o"),
      fact("u:2", 1, 150, "e1", "o"),
      fact("u:3", 1, 50, "e1", "o", "USD"),
      fact("u:4", 10, 100, std::nullopt, "o"),
      fact("u:9", 10, 0, "e1", "o"),
      fact("u:8", 10, 100, "e1", std::nullopt),
      fact("u:7", 10, 100, "e1", "o", "EUR", false),
      fact("u:6", 10, 100, "e1", "o", "EUR", true, "INV-1"),
      fact("u:5", 10, -1, "e2", "o"),
  });
  ASSERT_EQ(readiness.ready.size(), 3u);
  EXPECT_EQ(readiness.ready[0].engagement_id, "e1");
  EXPECT_EQ(readiness.ready[0].currency, "EUR");
  EXPECT_EQ(readiness.ready[0].ready_minutes, 91);
  EXPECT_EQ(readiness.ready[0].ready_cents, 15003);
  EXPECT_EQ(readiness.ready[0].entry_count, 2);
  EXPECT_EQ(readiness.ready[1].currency, "USD");
  EXPECT_EQ(readiness.ready[1].ready_cents, 1);
  EXPECT_EQ(readiness.ready[2].engagement_id, kNoEngagementKey);
  EXPECT_EQ(readiness.rate_missing, (std::vector<std::string>{"u:5", "u:9"}));
  EXPECT_EQ(readiness.unassigned, (std::vector<std::string>{"u:8"}));
}

TEST(ResultLists, NamesComeFromTheLookup) {
  testing::SeededContainer container;
  container.core(
      "INSERT INTO organizations (id, name, createdAt, updatedAt) VALUES ('o1', 'Acme', '2024-01-01', '2024-01-01'),"
      " ('o2', 'Beta', '2024-01-01', '2024-01-01');"
      "INSERT INTO engagements (id, title, orgId, status, createdAt, updatedAt) VALUES"
      " ('e1', 'Site', 'o1', 'archived', '2024-01-01', '2024-01-01'), ('e2', '', NULL, 'active', '2024-01-01', '2024-01-01')");
  auto reader = zarvo_graph::GraphReader::open(container.path());
  auto lookup = TimeEntryLookup::load(reader);
  ASSERT_TRUE(lookup) << lookup.error().message();
  DataAccess access;
  const json hits = search_hits_json({node("zarvo:tavo/timeentry/1", R"({"engagementId":"e1","orgId":"o2"})"),
                                      node("zarvo:tavo/timeentry/2", R"({"engagementId":"e2","orgId":"o2"})"),
                                      node("zarvo:tavo/timeentry/3", R"({"orgId":"o2"})"),
                                      node("zarvo:tavo/timeentry/4", R"({"engagementId":"zz"})")},
                                     access, &*lookup);
  EXPECT_EQ(hits[0]["projectName"], "Site");
  EXPECT_EQ(hits[0]["client"], "Acme");
  EXPECT_FALSE(hits[1].contains("projectName"));
  EXPECT_EQ(hits[1]["client"], "Beta");
  EXPECT_EQ(hits[2]["client"], "Beta");
  EXPECT_FALSE(hits[3].contains("client"));
  const json rows = readiness_rows_json({ReadinessRow{"e1", "EUR", 10, -5, 1}, ReadinessRow{"—", "EUR", 1, 1, 1}}, *lookup);
  EXPECT_EQ(protocol::compact(rows),
            R"([{"client":"Acme","currency":"EUR","engagementId":"e1","entryCount":1,"projectName":"Site","readyCents":-5,"readyMinutes":10},{"currency":"EUR","engagementId":"—","entryCount":1,"readyCents":1,"readyMinutes":1}])");
}

}  // namespace
}  // namespace zarvo_mcp::graph_service
