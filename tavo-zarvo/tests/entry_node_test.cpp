#include "tavo_zarvo/sync/entry_node.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sync_fixture.hpp"
#include "tavo_zarvo/sync/entry_pricing.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/graph_reader.hpp"

namespace tavo_zarvo::testing {
namespace {

using tavo_core::RoundingMode;
using tavo_testing::utc;

const tavo_core::Instant kPass = utc(2025, 3, 4, 12, 0);

sync::DefaultsPricing pricing(std::int32_t increment = 1, RoundingMode mode = RoundingMode::nearest) {
  return sync::DefaultsPricing([=] { return sync::PricingDefaults{"EUR", {increment, mode}}; });
}

tavo_core::TimeEntry entry(std::int32_t duration = 30) {
  tavo_core::TimeEntry e;
  e.id = "E-1";
  e.start_time = utc(2025, 3, 4, 8, 15);
  e.end_time = *e.start_time->plus_seconds(duration * 60 + 59);
  e.duration = duration;
  return e;
}

std::optional<zarvo_graph::NodeRecord> node_of(const tavo_core::TimeEntry& e, const tavo_core::Project* project = nullptr,
                                               const tavo_core::Client* client = nullptr,
                                               zarvo_graph::GraphReader* reader = nullptr) {
  const auto rules = pricing();
  return sync::time_entry_node(rules, {e, project, client}, kPass, reader);
}

TEST(EntryNode, AnEntryWithoutIdOrStartHasNoNode) {
  auto no_id = entry();
  no_id.id.clear();
  auto no_start = entry();
  no_start.start_time.reset();
  EXPECT_FALSE(node_of(no_id));
  EXPECT_FALSE(node_of(no_start));
}

TEST(EntryNode, TitleSubtitleAndSearchTextFollowDescriptionProjectAndClient) {
  tavo_core::Project named;
  named.name = "Site";
  tavo_core::Project unnamed;
  unnamed.name = "";
  tavo_core::Project nameless;
  tavo_core::Client client;
  client.name = "Acme";
  auto described = entry();
  described.entry_description = "Review";
  struct Case {
    const char* name;
    tavo_core::TimeEntry entry;
    const tavo_core::Project* project;
    const tavo_core::Client* client;
    std::string title, subtitle, search;
  };
  const std::vector<Case> cases = {
      {"no project", entry(), nullptr, nullptr, "Zeiteintrag", "30 min", "Zeiteintrag"},
      {"project without name", entry(), &nameless, nullptr, "Zeiteintrag", "30 min", "Zeiteintrag"},
      {"project named empty", entry(), &unnamed, nullptr, "", "30 min · ", ""},
      {"project name", entry(), &named, &client, "Site", "30 min · Site", "Site Acme"},
      {"description first", described, &named, &client, "Review", "30 min · Site", "Review Site Acme"},
  };
  for (const auto& c : cases) {
    auto node = node_of(c.entry, c.project, c.client);
    ASSERT_TRUE(node) << c.name;
    EXPECT_EQ(node->title, c.title) << c.name;
    EXPECT_EQ(node->subtitle, c.subtitle) << c.name;
    EXPECT_EQ(node->search_text, c.search) << c.name;
    EXPECT_EQ(node->urn.to_string(), "zarvo:tavo/timeentry/E-1") << c.name;
    EXPECT_EQ(node->timestamp, c.entry.start_time) << c.name;
    EXPECT_EQ(node->updated_at, kPass) << c.name;
  }
}

TEST(EntryNode, ThePropertiesAreSortedCompactAndCompleteWhenEverythingIsThere) {
  tavo_core::Project project;
  project.name = "Site";
  project.zg_engagement_id = "eng-1";
  project.hourly_rate = 80.0;
  tavo_core::Client client;
  client.zg_org_id = "acme";
  client.currency_code = "CHF";
  auto e = entry(31);
  e.entry_description = "a\tb\"c\\d\x01" "e\x7f" "ä";
  e.zg_invoice_ref = "zarvo:ranvo/invoice/7";
  e.is_manual = true;
  auto node = node_of(e, &project, &client);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->props_json,
            "{\"billable\":true,\"billedMinutes\":31,\"currencyCode\":\"CHF\",\"description\":\"a\\tb\\\"c\\\\d\\u0001e\x7f"
            "ä\",\"durationMinutes\":31,\"durationSeconds\":1919,\"effectiveRateCents\":8000,\"endTime\":\"2025-03-04T08:46:59.000Z\","
            "\"engagementId\":\"eng-1\",\"invoiceRef\":\"zarvo:ranvo/invoice/7\",\"isManual\":true,\"orgId\":\"acme\","
            "\"roundingIncrementMinutes\":1,\"roundingMode\":\"nearest\",\"startTime\":\"2025-03-04T08:15:00.000Z\"}");
}

TEST(EntryNode, WithoutAnEndTheEndMembersAreMissingAndABackwardEndCountsZeroSeconds) {
  auto open = entry();
  open.end_time.reset();
  auto node = node_of(open);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->props_json.find("endTime"), std::string::npos);
  EXPECT_EQ(node->props_json.find("durationSeconds"), std::string::npos);
  auto backward = entry();
  backward.end_time = *backward.start_time->plus_seconds(-90);
  auto reversed = node_of(backward);
  ASSERT_TRUE(reversed);
  EXPECT_NE(reversed->props_json.find("\"durationMinutes\":30,\"durationSeconds\":0,"), std::string::npos);
}

TEST(EntryNode, TimesAreZeroPaddedUtcMillisecondsWithFourOrMoreYearDigits) {
  const struct {
    std::int64_t seconds;
    std::uint32_t nanos;
    std::string text;
  } cases[] = {
      {-30641662555, 7'000'000, "0999-01-02T03:04:05.007Z"},
      {1735787045, 999'600'000, "2025-01-02T03:04:06.000Z"},
      {253402300800, 0, "10000-01-01T00:00:00.000Z"},
  };
  for (const auto& c : cases) {
    auto e = entry();
    e.start_time = *tavo_core::Instant::from_unix(c.seconds, c.nanos);
    e.end_time.reset();
    auto node = node_of(e);
    ASSERT_TRUE(node);
    EXPECT_NE(node->props_json.find("\"startTime\":\"" + c.text + "\"}"), std::string::npos) << node->props_json;
  }
}

TEST(EntryNode, RatesBecomeCentsHalfAwayFromZero) {
  for (const auto& [rate, cents] : std::vector<std::pair<double, std::string>>{{0.125, "13"}, {80.5, "8050"}, {0.0, "0"}}) {
    tavo_core::Project project;
    project.hourly_rate = rate;
    auto node = node_of(entry(), &project);
    ASSERT_TRUE(node);
    EXPECT_NE(node->props_json.find("\"effectiveRateCents\":" + cents + ","), std::string::npos) << rate;
  }
}

TEST(EntryPricing, BilledMinutesFollowTheRoundingRule) {
  struct Case {
    std::int32_t increment;
    RoundingMode mode;
    std::int32_t minutes;
    std::int64_t billed;
  };
  const std::vector<Case> cases = {
      {15, RoundingMode::up, 31, 45},      {15, RoundingMode::nearest, 22, 15}, {15, RoundingMode::nearest, 23, 30},
      {15, RoundingMode::down, 14, 0},     {1, RoundingMode::up, 31, 31},       {0, RoundingMode::up, 31, 31},
      {15, RoundingMode::up, 0, 0},        {15, RoundingMode::up, -5, 0},
  };
  for (const auto& c : cases) {
    const auto e = entry(c.minutes);
    EXPECT_EQ(pricing(c.increment, c.mode).billed_minutes({e}, kPass), c.billed)
        << c.increment << " " << tavo_core::stored_text(c.mode) << " " << c.minutes;
  }
}

TEST(EntryPricing, EarningsAreFrozenForInvoicedEntriesAndZeroForNonBillableOnesWhenAsked) {
  tavo_core::Project project;
  project.hourly_rate = 80.0;
  auto e = entry(90);
  const auto rules = pricing();
  EXPECT_DOUBLE_EQ(rules.earnings({e, &project}, kPass, true), 120.0);
  e.billable = false;
  EXPECT_DOUBLE_EQ(rules.earnings({e, &project}, kPass, true), 0.0);
  EXPECT_DOUBLE_EQ(rules.earnings({e, &project}, kPass, false), 120.0);
  e.zg_invoice_ref = "zarvo:ranvo/invoice/1";
  e.frozen_earnings = 99.5;
  EXPECT_DOUBLE_EQ(rules.earnings({e, &project}, kPass, true), 99.5);
}

class EntryNodeSuiteTest : public SyncFixture {};

TEST_F(EntryNodeSuiteTest, AnEntryWithoutRateTakesItsEngagementsRateAndCurrency) {
  core_exec("INSERT INTO engagements (id, title, status, defaultHourlyRate, currencyCode, createdAt, updatedAt) VALUES "
            "('eng-rate', 'Rate', 'active', 80.5, 'CHF', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000'), "
            "('eng-free', 'Free', 'active', NULL, 'USD', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000')");
  auto reader = zarvo_graph::GraphReader::open(container());
  for (const auto& [engagement, expected] :
       std::vector<std::pair<std::string, std::string>>{{"eng-rate", "\"currencyCode\":\"CHF\","
                                                                     "\"description\":\"\",\"durationMinutes\":30,"
                                                                     "\"durationSeconds\":1859,\"effectiveRateCents\":8050,"},
                                                        {"eng-free", "\"currencyCode\":\"EUR\",\"description\":\"\","
                                                                     "\"durationMinutes\":30,\"durationSeconds\":1859,"
                                                                     "\"effectiveRateCents\":0,"}}) {
    tavo_core::Project project;
    project.zg_engagement_id = engagement;
    auto node = node_of(entry(), &project, nullptr, &reader);
    ASSERT_TRUE(node);
    EXPECT_NE(node->props_json.find(expected), std::string::npos) << node->props_json;
  }
}

TEST_F(EntryNodeSuiteTest, TheForEdgeFollowsTheEngagementAndEdgesToOtherNodesStay) {
  auto core = zarvo_graph::core_store::CoreStore::open(container());
  ASSERT_TRUE(core);
  core_exec("INSERT INTO edges (id, fromUrn, toUrn, type, createdBy, createdAt) VALUES ('m', "
            "'zarvo:tavo/timeentry/e1', 'zarvo:pelu/meeting/m1', 'for', 'pelu', '2025-01-01 00:00:00.000')");
  const auto for_edges = [&] {
    return core_text("SELECT group_concat(toUrn, ';') FROM (SELECT toUrn FROM edges WHERE fromUrn = "
                     "'zarvo:tavo/timeentry/e1' AND type = 'for' ORDER BY toUrn)");
  };
  struct Step {
    std::optional<std::string> engagement;
    bool changed;
    std::string edges;
  };
  const std::vector<Step> steps = {
      {"eng-a", true, "zarvo:core/engagement/eng-a;zarvo:pelu/meeting/m1"},
      {"eng-a", false, "zarvo:core/engagement/eng-a;zarvo:pelu/meeting/m1"},
      {"eng-b", true, "zarvo:core/engagement/eng-b;zarvo:pelu/meeting/m1"},
      {std::string(), true, "zarvo:pelu/meeting/m1"},
      {std::nullopt, false, "zarvo:pelu/meeting/m1"},
  };
  for (const auto& step : steps) {
    auto reader = zarvo_graph::GraphReader::open(container());
    auto changed = sync::replace_for_edges(*core, reader, "e1", step.engagement, kPass);
    ASSERT_TRUE(changed) << changed.error().message();
    EXPECT_EQ(*changed, step.changed) << step.engagement.value_or("<none>");
    EXPECT_EQ(for_edges(), step.edges) << step.engagement.value_or("<none>");
  }
  EXPECT_EQ(core_text("SELECT createdBy || '|' || ifnull(propsJSON, 'NULL') || '|' || length(id) FROM edges WHERE "
                      "toUrn LIKE 'zarvo:core/%'"),
            "<null>");
}

}  // namespace
}  // namespace tavo_zarvo::testing
