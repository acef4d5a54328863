#include "zarvo_graph/core_store/core_store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>

#include "test_support.hpp"

namespace zarvo_graph::core_store {
namespace {

using namespace std::chrono_literals;
using zarvo_graph::testing::LockHolderProcess;
using zarvo_graph::testing::TempDir;

class CoreStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = CoreStore::open(tmp.path() / "container");
    ASSERT_TRUE(opened) << opened.error().message();
    store.emplace(std::move(opened).value());
  }

  std::int64_t meta_rows() {
    auto db = store->lock_connection();
    return **(*db)->query_int64("SELECT count(*) FROM meta");
  }

  static GraphStatus insert_meta(sqlite::Connection& db, const char* key) {
    auto s = db.prepare("INSERT INTO meta (key, value) VALUES (?1, 'v')");
    if (!s) return tavo_core::err(GraphError(s.error()));
    if (auto r = s->bind(1, key).run(); !r) return tavo_core::err(GraphError(r.error()));
    return tavo_core::ok;
  }

  TempDir tmp;
  std::optional<CoreStore> store;
};

TEST_F(CoreStoreTest, OpensTheCoreFileInTheContainer) {
  EXPECT_EQ(store->path(), tmp.path() / "container" / "core.sqlite");
  EXPECT_EQ(*store->writer_lock().writer_lock_path, tmp.path() / "container" / "core.oslock");
  EXPECT_FALSE(store->writer_lock().migration_marker_path);
  EXPECT_EQ(meta_rows(), 1);
}

// A container folder reached through a symbolic link is used as it is: the files land in the
// folder the link leads to, and the lock excludes writers that name the folder directly.
TEST_F(CoreStoreTest, AContainerReachedThroughALinkIsTheSameContainer) {
  const auto link = tmp.path() / "linked";
  std::filesystem::create_directory_symlink(tmp.path() / "container", link);
  auto linked = CoreStore::open(link);
  ASSERT_TRUE(linked) << linked.error().message();
  EXPECT_EQ(linked->path(), link / "core.sqlite");
  ASSERT_TRUE(linked->write(1s, [](sqlite::Connection& db) { return insert_meta(db, "via-link"); }));
  EXPECT_EQ(meta_rows(), 2);
  EXPECT_TRUE(std::filesystem::is_symlink(link));

  auto outer = linked->write(1s, [&](sqlite::Connection&) -> GraphStatus {
    auto inner = store->write(0s, [](sqlite::Connection&) -> GraphStatus { return tavo_core::ok; });
    EXPECT_EQ(inner ? std::string("written") : inner.error().message(), "lock timeout: core.oslock");
    return tavo_core::ok;
  });
  EXPECT_TRUE(outer);
}

TEST_F(CoreStoreTest, CommitsTheBodyAndLeavesTheLockFileBehind) {
  auto result = store->write(1s, [](sqlite::Connection& db) -> GraphResult<int> {
    EXPECT_TRUE(db.in_transaction());
    if (auto s = insert_meta(db, "k"); !s) return tavo_core::err(s.error());
    return 5;
  });
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(*result, 5);
  EXPECT_EQ(meta_rows(), 2);
  EXPECT_EQ(std::filesystem::file_size(*store->writer_lock().writer_lock_path), 0u);
}

TEST_F(CoreStoreTest, NonBusyFailureIsRolledBackAndNotRetried) {
  int runs = 0;
  auto result = store->write(1s, [&](sqlite::Connection& db) -> GraphStatus {
    ++runs;
    if (auto s = insert_meta(db, "fresh"); !s) return s;
    return insert_meta(db, "minSeq");  // constraint violation
  });
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().sqlite_error()->is_constraint());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(meta_rows(), 1);
  // The lock is free again at once.
  EXPECT_TRUE(store->write(0s, [](sqlite::Connection&) -> GraphStatus { return tavo_core::ok; }));
}

TEST_F(CoreStoreTest, BusyAttemptsAreRetriedUpToFiveTimes) {
  const sqlite::SqliteError busy{SQLITE_BUSY, SQLITE_BUSY, "database is locked"};
  int runs = 0;
  auto fifth_wins = store->write(1s, [&](sqlite::Connection& db) -> GraphResult<int> {
    ++runs;
    if (auto s = insert_meta(db, "k"); !s) return tavo_core::err(s.error());
    if (runs < 5) return tavo_core::err(GraphError(busy));
    return runs;
  });
  ASSERT_TRUE(fifth_wins) << fifth_wins.error().message();
  EXPECT_EQ(*fifth_wins, 5);
  EXPECT_EQ(meta_rows(), 2);  // the earlier runs were rolled back

  runs = 0;
  const sqlite::SqliteError locked{SQLITE_LOCKED, SQLITE_LOCKED_SHAREDCACHE, "locked"};
  auto always_busy = store->write(1s, [&](sqlite::Connection&) -> GraphStatus {
    ++runs;
    return tavo_core::err(GraphError(runs == 5 ? locked : busy));
  });
  ASSERT_FALSE(always_busy);
  EXPECT_EQ(runs, 5);
  EXPECT_EQ(always_busy.error().sqlite_error()->extended_code, SQLITE_LOCKED_SHAREDCACHE);
}

TEST_F(CoreStoreTest, AnotherProcessHoldingCoreLockExcludesTheWrite) {
  {
    LockHolderProcess holder(*store->writer_lock().writer_lock_path, 60s);
    bool ran = false;
    auto result = store->write(300ms, [&](sqlite::Connection&) -> GraphStatus {
      ran = true;
      return tavo_core::ok;
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "lock timeout: core.oslock");
    EXPECT_FALSE(ran);
  }
  LockHolderProcess holder(*store->writer_lock().writer_lock_path, 300ms);
  auto result = store->write(30s, [](sqlite::Connection& db) { return insert_meta(db, "after"); });
  EXPECT_TRUE(result) << result.error().message();
}

TEST_F(CoreStoreTest, AnExceptionPoisonsTheConnectionButReleasesTheLock) {
  EXPECT_THROW((void)store->write(1s, [](sqlite::Connection&) -> GraphStatus { throw std::runtime_error("boom"); }),
               std::runtime_error);
  auto after = store->write(0s, [](sqlite::Connection&) -> GraphStatus { return tavo_core::ok; });
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().message(), "store unavailable: core connection poisoned");
  EXPECT_FALSE(store->lock_connection());
  auto reopened = CoreStore::open(tmp.path() / "container");
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(reopened->write(0s, [](sqlite::Connection& db) { return insert_meta(db, "again"); }));
}

}  // namespace
}  // namespace zarvo_graph::core_store
