#include "zarvo_graph/catalog/node_write.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "zarvo_graph/catalog.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/projection.hpp"

namespace zarvo_graph::catalog {
namespace {

using namespace std::chrono_literals;
using zarvo_graph::testing::LockHolderProcess;
using zarvo_graph::testing::TempDir;

const tavo_core::Instant kT = *tavo_core::Instant::from_civil(2026, 3, 1, 10, 0, 0, 250'000'000);

NodeRecord node(const std::string& id, std::string props) {
  return NodeRecord::new_node(*SuiteUrn::parse("zarvo:tavo/timeentry/" + id), "Entry " + id, kT)
      .with_props_json(std::move(props));
}

class NodeWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = projection::ProjectionStore::open(tmp.path(), SuiteApp::Tavo);
    ASSERT_TRUE(opened);
    store.emplace(std::move(opened).value());
  }
  void deleted(const std::string& urn, const char* state = "deleted") {
    auto core = core_store::CoreStore::open(tmp.path());
    ASSERT_TRUE(core);
    auto db = core->lock_connection();
    auto st = (*db)->prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)");
    ASSERT_TRUE(st->bind(1, "catalog.state." + urn).bind(2, state).run());
  }
  std::vector<std::string> rows() {
    auto db = store->lock_connection();
    auto select = (*db)->prepare(
        "SELECT rowid || '|' || urn || '|' || title || '|' || coalesce(subtitle, '-') || '|' || "
        "coalesce(timestamp, '-') || '|' || propsJSON || '|' || updatedAt FROM nodes ORDER BY rowid");
    std::vector<std::string> out;
    while (*select->step()) out.push_back(select->get_text(0));
    return out;
  }

  TempDir tmp;
  std::optional<projection::ProjectionStore> store;
};

TEST_F(NodeWriteTest, WritesAndReplacesANodeKeepingItsRow) {
  ASSERT_TRUE(write_under_catalog_lock(*store, node("e1", "{}")));
  auto changed = node("e1", R"({"a":1})").with_subtitle("Sub").with_timestamp(kT);
  changed.title = "Renamed";
  ASSERT_TRUE(write_under_catalog_lock(*store, changed));
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|zarvo:tavo/timeentry/e1|Renamed|Sub|2026-03-01 10:00:00.250|"
                                              "{\"a\":1}|2026-03-01 10:00:00.250"}));
}

TEST_F(NodeWriteTest, RefusesNodesThatNameDeletedItems) {
  deleted("zarvo:core/engagement/e-gone");
  deleted("zarvo:core/org/o-old", "archived");
  struct Case {
    const char* props;
    bool written;
  };
  const Case cases[] = {
      {R"({"engagementId":"E-GONE"})", false},
      {R"({"nested":["zarvo:core/engagement/e-gone"]})", false},
      {R"({"orgId":"e-gone"})", true},  // the key of organizations is not looked at for an engagement
      {R"({"orgId":"o-old"})", true},   // archived items may be linked
      {"not json", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.props);
    auto written = write_under_catalog_lock(*store, node("n" + std::to_string(n++), c.props));
    EXPECT_EQ(written.has_value(), c.written);
    if (!written) {
      EXPECT_EQ(written.error().text(), kDeletedSuiteWide);
    }
  }
  EXPECT_EQ(rows().size(), 3u);
}

TEST_F(NodeWriteTest, ABatchIsRefusedWholeAndWithoutACoreStoreEverythingPasses) {
  ASSERT_TRUE(ensure_node_refs_not_deleted(tmp.path(), node("x", R"({"engagementId":"e"})")));
  deleted("zarvo:core/engagement/e");
  const auto lock = migration_lock::MigrationLock::for_store(tmp.path(), "catalog");
  auto batch = upsert_nodes_locked(lock, 1s, *store, {node("a", "{}"), node("b", R"({"engagementId":"e"})")});
  ASSERT_FALSE(batch);
  EXPECT_TRUE(rows().empty());
}

TEST_F(NodeWriteTest, WaitsForTheCatalogLockAndWritesNothingAfterIt) {
  LockHolderProcess holder(tmp.path() / "catalog.oslock", 60s);
  auto written = write_under_catalog_lock(*store, node("e1", "{}"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "lock timeout: catalog.oslock");
  EXPECT_TRUE(rows().empty());
}

}  // namespace
}  // namespace zarvo_graph::catalog
