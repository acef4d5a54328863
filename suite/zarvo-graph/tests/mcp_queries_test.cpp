// The suite-store reads and the write that only the MCP server uses: the AI-sharing setting,
// the descriptor's consent flags, the ranked search and the confirm-in-app enqueue.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "suite_container.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/action_registry/descriptor.hpp"
#include "zarvo_graph/ai_sharing.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/graph_reader.hpp"

namespace zarvo_graph {
namespace {

using namespace std::chrono_literals;
using testing::SuiteContainer;

std::vector<std::string> urns(const std::vector<NodeRecord>& nodes) {
  std::vector<std::string> out;
  for (const auto& node : nodes) out.push_back(node.urn.to_string());
  return out;
}

TEST(AiSharing, OnlyTheLiteralTrueShares) {
  struct Case {
    const char* content;  // nullptr: no file
    bool shared;
  };
  const Case cases[] = {
      {nullptr, false},
      {"{\"shareContent\": \"true\"}", false},
      {"{\"shareContent\": true, \"other\": 1}", true},
      {"{\"shareContent\": 1}", false},
      {"", false},
      {"[true]", false},
      {"{\"shareContent\": true", false},
  };
  for (const auto& c : cases) {
    SuiteContainer container;
    if (c.content) {
      std::filesystem::create_directories(container.path() / "ai-sharing");
      ASSERT_FALSE(tavo_core::file_io::write_file(ai_sharing::settings_path(container.path(), SuiteApp::Ranvo), c.content));
    }
    EXPECT_EQ(ai_sharing::shares_content(container.path(), SuiteApp::Ranvo), c.shared) << (c.content ? c.content : "none");
    EXPECT_FALSE(ai_sharing::shares_content(container.path(), SuiteApp::Pelu));
  }
}

TEST(AiSharing, AFolderInPlaceOfTheFileIsNotShared) {
  SuiteContainer container;
  std::filesystem::create_directories(ai_sharing::settings_path(container.path(), SuiteApp::Pelu));
  EXPECT_FALSE(ai_sharing::shares_content(container.path(), SuiteApp::Pelu));
  EXPECT_EQ(ai_sharing::settings_path(container.path(), SuiteApp::Pelu), container.path() / "ai-sharing" / "pelu.json");
}

TEST(DescriptorFlags, EachFlagOnlyForTheLiteralTrueAtTheTop) {
  struct Case {
    const char* descriptor;
    bool read_only, user_only, confirms;
  };
  const Case cases[] = {
      {"{\"readOnly\": true}", true, false, false},
      {"{\"userOnly\": true, \"confirmsInApp\": true}", false, true, true},
      {"{\"readOnly\": \"true\", \"userOnly\": 1}", false, false, false},
      {"not json", false, false, false},
      {"[{\"readOnly\": true}]", false, false, false},
      {"{\"nested\": {\"readOnly\": true}}", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(action_registry::descriptor_read_only(c.descriptor), c.read_only) << c.descriptor;
    EXPECT_EQ(action_registry::descriptor_user_only(c.descriptor), c.user_only) << c.descriptor;
    EXPECT_EQ(action_registry::descriptor_confirms_in_app(c.descriptor), c.confirms) << c.descriptor;
  }
}

class RankedSearch : public ::testing::Test {
 protected:
  std::vector<std::string> search(const std::string& query, std::uint64_t limit,
                                  const std::vector<std::string>& excluded = {}) {
    auto reader = GraphReader::open(container.path());
    auto found = reader.search_ranked(query, limit, excluded);
    EXPECT_TRUE(found) << (found ? "" : found.error().message());
    return found ? urns(*found) : std::vector<std::string>();
  }

  SuiteContainer container;
};

TEST_F(RankedSearch, TheBestScoresOfAllProjectionsComeFirstCutToTheLimit) {
  // Shorter texts with the word score better under bm25.
  container.node(SuiteApp::Pelu, "zarvo:pelu/meeting/m1", "Alpha", "NULL", "{}", "alpha filler filler filler filler");
  container.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/t1", "Alpha", "NULL", "{}", "alpha");
  container.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/t2", "Alpha", "NULL", "{}", "alpha filler filler");
  container.node(SuiteApp::Ranvo, "zarvo:ranvo/invoice/i1", "Alpha", "NULL", "{}", "alpha filler");
  container.node(SuiteApp::Ranvo, "zarvo:ranvo/invoice/i2", "Alpha", "NULL", "{}", "alpha filler filler filler");
  container.node(SuiteApp::Ranvo, "zarvo:ranvo/invoice/i3", "Beta", "NULL", "{}", "beta");
  // Each database scores against its own rows, so the expected order comes from their own scores.
  std::vector<std::pair<double, std::string>> scored;
  auto reader = GraphReader::open(container.path());
  for (auto& projection : reader.projections()) {
    auto statement = projection.connection.prepare(
        "SELECT bm25(nodes_fts), n.urn FROM nodes_fts JOIN nodes n ON n.rowid = nodes_fts.rowid "
        "WHERE nodes_fts MATCH '\"alpha\"*'");
    ASSERT_TRUE(statement);
    while (*statement->step()) scored.emplace_back(statement->get_double(0), statement->get_text(1));
  }
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ASSERT_EQ(scored.size(), 5u);
  EXPECT_EQ(search("alpha", 3), (std::vector<std::string>{scored[0].second, scored[1].second, scored[2].second}));
  EXPECT_EQ(search("alpha", 50).size(), 5u);
  EXPECT_TRUE(search("alpha", 0).empty());
}

TEST_F(RankedSearch, EqualScoresKeepTheProjectionOrder) {
  container.node(SuiteApp::Ranvo, "zarvo:ranvo/offer/o1", "Same", "NULL", "{}", "same words");
  container.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/t1", "Same", "NULL", "{}", "same words");
  EXPECT_EQ(search("same", 5), (std::vector<std::string>{"zarvo:tavo/timeentry/t1", "zarvo:ranvo/offer/o1"}));
}

TEST_F(RankedSearch, ExcludedTypesAreLeftOutEvenWhenTheyMatchBest) {
  container.node(SuiteApp::Pelu, "zarvo:pelu/task/k1", "Gamma", "NULL", "{}", "gamma");
  container.node(SuiteApp::Pelu, "zarvo:pelu/decision/d1", "Gamma", "NULL", "{}", "gamma");
  container.node(SuiteApp::Pelu, "zarvo:pelu/meeting/m1", "Gamma", "NULL", "{}", "gamma and more words here");
  EXPECT_EQ(search("gamma", 5, {"task", "decision"}), (std::vector<std::string>{"zarvo:pelu/meeting/m1"}));
  EXPECT_EQ(search("gamma", 5).size(), 3u);
}

TEST_F(RankedSearch, OnlyTheFirstEightWordsAndSixtyFourCharactersOfAWordCount) {
  const std::string long_word(100, 'w');
  container.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/t1", "Long", "NULL", "{}", std::string(64, 'w') + "zzz");
  container.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/t2", "Eight", "NULL", "{}", "a1 a2 a3 a4 a5 a6 a7 a8");
  EXPECT_EQ(search(long_word, 5), (std::vector<std::string>{"zarvo:tavo/timeentry/t1"}));
  // The ninth word is not searched for, so a node without it still matches.
  EXPECT_EQ(search("a1 a2 a3 a4 a5 a6 a7 a8 a9", 5), (std::vector<std::string>{"zarvo:tavo/timeentry/t2"}));
}

TEST_F(RankedSearch, TypedQuotesAndOperatorsAreOnlyLettersToTheIndex) {
  container.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/t1", "O'Brien", "NULL", "{}", "o brien");
  container.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/t2", "a or b", "NULL", "{}", "a or b");
  container.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/t3", "near", "NULL", "{}", "near a b");
  EXPECT_EQ(search("O\"Brien", 5), (std::vector<std::string>{"zarvo:tavo/timeentry/t1"}));
  EXPECT_EQ(search("a\"OR\"b", 5), (std::vector<std::string>{"zarvo:tavo/timeentry/t2"}));
  EXPECT_TRUE(search("\"", 5).empty());
  EXPECT_TRUE(search("   ", 5).empty());
  EXPECT_EQ(search("searchText:near", 5), (std::vector<std::string>{}));
  EXPECT_EQ(search("NEAR(a b)", 5), (std::vector<std::string>{"zarvo:tavo/timeentry/t3"}));
}

TEST_F(RankedSearch, ARowWhoseUrnDoesNotParseIsSkipped) {
  container.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/t1", "Delta", "NULL", "{}", "delta");
  container.projection(SuiteApp::Tavo,
                       "INSERT INTO nodes (urn, type, app, title, propsJSON, searchText, updatedAt) VALUES "
                       "('not-a-urn', 'timeentry', 'tavo', 'Delta', '{}', 'delta', '2024-05-01 10:00:00.000')");
  EXPECT_EQ(search("delta", 5), (std::vector<std::string>{"zarvo:tavo/timeentry/t1"}));
}

TEST(VisitNodesOfType, EveryNodeNewestFirstPerDatabase) {
  SuiteContainer container;
  container.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/old", "old", "'2020-01-01 00:00:00.000'");
  container.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/new", "new", "'2024-01-01 00:00:00.000'");
  container.node(SuiteApp::Tavo, "zarvo:tavo/project/p", "p");
  container.node(SuiteApp::Ranvo, "zarvo:ranvo/timeentry/r", "r", "'2025-01-01 00:00:00.000'");
  auto reader = GraphReader::open(container.path());
  std::vector<std::string> seen;
  ASSERT_TRUE(reader.visit_nodes_of_type("timeentry", [&](NodeRecord&& node) { seen.push_back(node.urn.to_string()); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"zarvo:tavo/timeentry/new", "zarvo:tavo/timeentry/old",
                                            "zarvo:ranvo/timeentry/r"}));
}

TEST(EnqueueConfirmInApp, WritesAPendingConfirmRowStampedOnce) {
  SuiteContainer container;
  auto store = core_store::CoreStore::open(container.path());
  ASSERT_TRUE(store) << store.error().message();
  auto id = store->enqueue_confirm_in_app("ranvo.issue", "{\"n\":1}");
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(id->size(), 36u);
  EXPECT_EQ(*id, tavo_core::unicode::ascii_lower(*id));
  auto reader = GraphReader::open(container.path());
  auto statement = reader.core()->prepare(
      "SELECT actionId, paramsJSON, state, createdAt = updatedAt, resultJSON IS NULL AND errorText IS NULL "
      "FROM action_queue WHERE id = ?1");
  ASSERT_TRUE(statement);
  statement->bind(1, *id);
  auto row = statement->step();
  ASSERT_TRUE(row && *row);
  EXPECT_EQ(statement->get_text(0), "ranvo.issue");
  EXPECT_EQ(statement->get_text(1), "{\"n\":1}");
  EXPECT_EQ(statement->get_text(2), "pending-confirm");
  EXPECT_EQ(statement->get_int64(3), 1);
  EXPECT_EQ(statement->get_int64(4), 1);
}

TEST(EnqueueConfirmInApp, AWriterLockHeldElsewherePastTheWaitTimesOutAndWritesNothing) {
  SuiteContainer container;
  auto store = core_store::CoreStore::open(container.path());
  ASSERT_TRUE(store) << store.error().message();
  testing::LockHolderProcess holder(container.path() / "core.oslock", 60s);
  ASSERT_TRUE(holder.holds());
  auto id = store->enqueue_confirm_in_app("ranvo.issue", "{}");
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().kind(), GraphError::Kind::LockTimeout) << id.error().message();
  auto reader = GraphReader::open(container.path());
  auto statement = reader.core()->prepare("SELECT count(*) FROM action_queue");
  ASSERT_TRUE(statement && *statement->step());
  EXPECT_EQ(statement->get_int64(0), 0);
}

}  // namespace
}  // namespace zarvo_graph
