#include "zarvo_graph/projection.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "test_support.hpp"
#include "zarvo_graph/node_record.hpp"

namespace zarvo_graph::projection {
namespace {

using zarvo_graph::testing::TempDir;

SuiteUrn urn(const char* text) { return *SuiteUrn::parse(text); }

std::int64_t count(ProjectionStore& store, const char* sql) {
  auto db = store.lock_connection();
  return **(*db)->query_int64(sql);
}

TEST(Projection, OpensAnyApplicationsProjectionAndDeletesNodes) {
  TempDir tmp;
  auto store = ProjectionStore::open(tmp.path() / "c", SuiteApp::Pelu);
  ASSERT_TRUE(store) << store.error().message();
  EXPECT_EQ(store->path(), tmp.path() / "c" / "pelu.projection.sqlite");
  EXPECT_EQ(store->container(), tmp.path() / "c");
  EXPECT_EQ(store->app(), SuiteApp::Pelu);
  {
    auto db = store->lock_connection();
    ASSERT_TRUE((*db)->exec("INSERT INTO nodes (urn, type, app, title, searchText, updatedAt) VALUES "
                            "('zarvo:pelu/meeting/m1', 'meeting', 'pelu', 'Standup', 'Standup Alpha', '2026-01-01 00:00:00.000'),"
                            "('zarvo:pelu/meeting/m2', 'meeting', 'pelu', 'Review', 'Review', '2026-01-01 00:00:00.000')"));
  }
  ASSERT_TRUE(store->delete_node(urn("zarvo:pelu/meeting/m1")));
  ASSERT_TRUE(store->delete_node(urn("zarvo:pelu/meeting/none")));
  EXPECT_EQ(count(*store, "SELECT count(*) FROM nodes"), 1);
  EXPECT_EQ(count(*store, "SELECT count(*) FROM nodes_fts WHERE nodes_fts MATCH 'alpha'"), 0);
  EXPECT_EQ(count(*store, "SELECT count(*) FROM nodes_fts WHERE nodes_fts MATCH 'review'"), 1);
}

TEST(Projection, AnExceptionWhileHoldingTheConnectionPoisonsIt) {
  TempDir tmp;
  auto store = ProjectionStore::open(tmp.path(), SuiteApp::Tavo);
  ASSERT_TRUE(store);
  try {
    auto guard = store->lock_connection();
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  auto after = store->delete_node(urn("zarvo:tavo/timeentry/e1"));
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().message(), "store unavailable: projection connection poisoned");
}

TEST(NodeRecord, BuilderStepsKeepTheInvariants) {
  const auto now = tavo_core::Instant::now();
  auto node = NodeRecord::new_node(urn("zarvo:tavo/timeentry/e1"), "Title", now);
  EXPECT_EQ(node.type, "timeentry");
  EXPECT_EQ(node.app, SuiteApp::Tavo);
  EXPECT_EQ(node.props_json, "{}");
  EXPECT_EQ(node.search_text, "Title");
  node = std::move(node).with_subtitle("sub").with_props_json("{\"a\":1}").with_search_text("");
  EXPECT_EQ(node.subtitle, "sub");
  EXPECT_EQ(node.props_json, "{\"a\":1}");
  EXPECT_EQ(node.search_text, "Title");
  node = std::move(node).with_subtitle(std::nullopt).with_search_text("words");
  EXPECT_FALSE(node.subtitle);
  EXPECT_EQ(node.search_text, "words");
}

}  // namespace
}  // namespace zarvo_graph::projection
