#include "tavo_zarvo/node_title.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sync_fixture.hpp"
#include "zarvo_graph/projection.hpp"

namespace tavo_zarvo::testing {
namespace {

class NodeTitleTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    ASSERT_TRUE(zarvo_graph::projection::ProjectionStore::open(container(), zarvo_graph::SuiteApp::Ranvo));
  }
  void ranvo_exec(const std::string& sql) {
    auto db = zarvo_graph::sqlite::Connection::open(container() / "ranvo.projection.sqlite");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(sql)) << sql;
  }
  void add_node(const std::string& id, const std::string& title) {
    ranvo_exec("INSERT INTO nodes (urn, type, app, title, propsJSON, searchText, updatedAt) VALUES "
               "('zarvo:ranvo/invoice/" + id + "', 'invoice', 'ranvo', '" + title + "', '{}', '" + title +
               "', '2025-03-04 08:00:00.000')");
  }
  SuiteTitleCache cache;
};

TEST_F(NodeTitleTest, AFoundTitleIsKeptForTheRunEvenWhenTheNodeChanges) {
  add_node("r-1", "RE-2025-001");
  EXPECT_EQ(node_title(cache, container(), "zarvo:ranvo/invoice/r-1"), "RE-2025-001");
  ranvo_exec("UPDATE nodes SET title = 'Changed'");
  EXPECT_EQ(node_title(cache, container(), "zarvo:ranvo/invoice/r-1"), "RE-2025-001");
}

TEST_F(NodeTitleTest, AnEmptyTitleIsLookedUpAgainAndBadUrnsGiveNothing) {
  add_node("r-2", "");
  EXPECT_FALSE(node_title(cache, container(), "zarvo:ranvo/invoice/r-2"));
  ranvo_exec("UPDATE nodes SET title = 'RE-2025-002' WHERE urn = 'zarvo:ranvo/invoice/r-2'");
  EXPECT_EQ(node_title(cache, container(), "zarvo:ranvo/invoice/r-2"), "RE-2025-002");
  for (const auto* urn : {"zarvo:nobody/invoice/x", "zarvo:ranvo/invoice/", "invoice", "zarvo:ranvo/invoice/missing"}) {
    EXPECT_FALSE(node_title(cache, container(), urn)) << urn;
  }
}

}  // namespace
}  // namespace tavo_zarvo::testing
