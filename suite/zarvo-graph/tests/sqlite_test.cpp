#include "zarvo_graph/sqlite.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

using namespace zarvo_graph::sqlite;

TEST(Sqlite, BindsStepsAndRollsBackUncommittedTransactions) {
  auto db = Connection::open_memory();
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, rate REAL)"));
  {
    auto tx = Transaction::begin(*db);
    ASSERT_TRUE(tx);
    auto ins = db->prepare("INSERT INTO t (name, rate) VALUES (?1, ?2)");
    ASSERT_TRUE(ins);
    ASSERT_TRUE(ins->bind(1, "a'b").bind(2, 1.5).run());
    ASSERT_TRUE(tx->commit());
  }
  {
    auto tx = Transaction::begin(*db);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(db->exec("INSERT INTO t (name) VALUES ('dropped')"));
  }  // rolled back here
  EXPECT_FALSE(db->in_transaction());
  auto count = db->query_int64("SELECT count(*) FROM t");
  ASSERT_TRUE(count);
  EXPECT_EQ(**count, 1);
  auto sel = db->prepare("SELECT name, rate, NULL FROM t");
  ASSERT_TRUE(sel);
  ASSERT_TRUE(*sel->step());
  EXPECT_EQ(sel->get_text(0), "a'b");
  EXPECT_DOUBLE_EQ(sel->get_double(1), 1.5);
  EXPECT_FALSE(sel->get_optional_text(2));
  EXPECT_FALSE(*sel->step());
}

TEST(Sqlite, ReportsErrorsAsValues) {
  auto db = Connection::open_memory();
  ASSERT_TRUE(db);
  auto bad = db->prepare("SELEC 1");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message.find("syntax"), std::string::npos);
  ASSERT_TRUE(db->exec("CREATE TABLE u (k TEXT PRIMARY KEY)"));
  ASSERT_TRUE(db->exec("INSERT INTO u VALUES ('x')"));
  auto dup = db->exec("INSERT INTO u VALUES ('x')");
  ASSERT_FALSE(dup);
  EXPECT_TRUE(dup.error().is_constraint());
  auto missing = Connection::open("/nonexistent-dir/x.sqlite");
  EXPECT_FALSE(missing);
}

// A refusing connection stands in for a database that would not open: every way of running a
// statement fails with its reason, also through the raw handle and after a move.
TEST(Sqlite, ARefusingConnectionFailsEveryStatementWithItsReason) {
  const std::string reason = "the store could not be reopened (copy: /data/recovery.sqlite): disk I/O error";
  auto opened = Connection::open_refusing(reason);
  ASSERT_TRUE(opened);
  Connection db = std::move(*opened);
  ASSERT_TRUE(db.refusal());
  EXPECT_EQ(db.refusal()->code, SQLITE_AUTH);
  EXPECT_EQ(db.refusal()->message, reason);
  const auto refused_with_reason = [&](const SqliteError& error) {
    EXPECT_EQ(error.code, SQLITE_AUTH);
    EXPECT_EQ(error.message, reason);
  };
  refused_with_reason(db.exec("CREATE TABLE t (id INTEGER)").error());
  refused_with_reason(db.exec("INSERT INTO missing VALUES (1)").error());
  refused_with_reason(db.prepare("SELEC 1").error());
  refused_with_reason(db.exec("SELECT 1; SELECT 2").error());
  refused_with_reason(db.prepare("SELECT 1").error());
  refused_with_reason(db.prepare_cached("SELECT 1").error());
  refused_with_reason(db.run_cached("PRAGMA user_version").error());
  refused_with_reason(db.query_int64("SELECT 1").error());
  refused_with_reason(db.query_text("SELECT 'x'").error());
  refused_with_reason(Transaction::begin(db).error());
  refused_with_reason(db.last_error());
  EXPECT_EQ(db.cached_statement_count(), 0u);
  sqlite3_stmt* raw = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db.raw(), "SELECT 1", -1, &raw, nullptr), SQLITE_AUTH);
  sqlite3_finalize(raw);

  Connection moved = std::move(db);
  EXPECT_FALSE(db.refusal());
  refused_with_reason(moved.exec("SELECT 1").error());
  moved = std::move(*Connection::open_memory());
  EXPECT_FALSE(moved.refusal()) << "a connection taking another's place drops its reason";
  EXPECT_TRUE(moved.exec("CREATE TABLE t (id INTEGER)"));
}

TEST(Sqlite, AnOrdinaryConnectionKeepsSqlitesOwnTexts) {
  auto db = Connection::open_memory();
  ASSERT_TRUE(db);
  EXPECT_FALSE(db->refusal());
  sqlite3_set_authorizer(
      db->raw(), [](void*, int, const char*, const char*, const char*, const char*) { return SQLITE_DENY; }, nullptr);
  const auto denied = db->exec("SELECT 1");
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().message, "not authorized");
}

namespace {

// The SQL texts of every statement alive on the connection, cached or lent.
std::multiset<std::string> live_statements(const Connection& db) {
  std::multiset<std::string> texts;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db.raw(), nullptr); s; s = sqlite3_next_stmt(db.raw(), s)) {
    texts.insert(sqlite3_sql(s));
  }
  return texts;
}

}  // namespace

TEST(StatementCache, LendsTheSameStatementAgainResetAndWithoutBindings) {
  auto db = Connection::open_memory();
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1), (2), (3)"));
  sqlite3_stmt* first = nullptr;
  {
    auto stmt = db->prepare_cached("SELECT n, ?1 FROM t ORDER BY n");
    ASSERT_TRUE(stmt);
    EXPECT_TRUE(stmt->is_cached());
    stmt->bind(1, 7);
    ASSERT_TRUE(*stmt->step());  // left in the middle of its rows
    EXPECT_EQ(stmt->get_int64(1), 7);
    first = stmt->raw();
  }
  EXPECT_FALSE(sqlite3_stmt_busy(first));
  auto again = db->prepare_cached("SELECT n, ?1 FROM t ORDER BY n");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->raw(), first);
  ASSERT_TRUE(*again->step());
  EXPECT_EQ(again->get_int64(0), 1);  // from the first row again
  EXPECT_TRUE(again->is_null(1));     // the old binding is gone
  EXPECT_EQ(db->cached_statement_count(), 1u);
}

TEST(StatementCache, NestedUseOfTheSameTextGetsItsOwnStatement) {
  auto db = Connection::open_memory();
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1), (2)"));
  constexpr std::string_view kSql = "SELECT n FROM t WHERE n >= ?1 ORDER BY n";
  sqlite3_stmt* cached = nullptr;
  {
    auto outer = db->prepare_cached(kSql);
    ASSERT_TRUE(outer);
    cached = outer->raw();
    outer->bind(1, 1);
    std::vector<std::int64_t> seen;
    for (;;) {
      auto row = outer->step();
      ASSERT_TRUE(row);
      if (!*row) break;
      auto inner = db->prepare_cached(kSql);
      ASSERT_TRUE(inner);
      EXPECT_NE(inner->raw(), outer->raw());
      EXPECT_FALSE(inner->is_cached());
      inner->bind(1, outer->get_int64(0));
      ASSERT_TRUE(*inner->step());
      seen.push_back(outer->get_int64(0) * 10 + inner->get_int64(0));
    }
    EXPECT_EQ(seen, (std::vector<std::int64_t>{11, 22}));
  }
  EXPECT_EQ(live_statements(*db).count(std::string(kSql)), 1u);
  auto later = db->prepare_cached(kSql);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->raw(), cached);
}

TEST(StatementCache, DropsTheLeastRecentlyUsedBeyondSixteen) {
  auto db = Connection::open_memory();
  ASSERT_TRUE(db);
  auto sql = [](std::size_t i) { return "SELECT " + std::to_string(i); };
  for (std::size_t i = 0; i < kStatementCacheCapacity; ++i) ASSERT_TRUE(db->run_cached(sql(i)));
  ASSERT_TRUE(db->run_cached(sql(0)));  // now the most recently used
  ASSERT_TRUE(db->run_cached(sql(kStatementCacheCapacity)));
  EXPECT_EQ(db->cached_statement_count(), kStatementCacheCapacity);
  const auto live = live_statements(*db);
  EXPECT_EQ(live.size(), kStatementCacheCapacity);
  EXPECT_EQ(live.count(sql(0)), 1u);
  EXPECT_EQ(live.count(sql(1)), 0u);
  EXPECT_EQ(live.count(sql(kStatementCacheCapacity)), 1u);
}

TEST(StatementCache, KeepsLentStatementsBeyondTheCapacityUntilTheyComeBack) {
  auto db = Connection::open_memory();
  ASSERT_TRUE(db);
  std::vector<Statement> lent;
  for (std::size_t i = 0; i <= kStatementCacheCapacity; ++i) {
    auto stmt = db->prepare_cached("SELECT " + std::to_string(i));
    ASSERT_TRUE(stmt);
    lent.push_back(std::move(*stmt));
  }
  EXPECT_EQ(db->cached_statement_count(), kStatementCacheCapacity + 1);
  for (auto& stmt : lent) ASSERT_TRUE(*stmt.step());
  lent.clear();
  EXPECT_EQ(db->cached_statement_count(), kStatementCacheCapacity);
  EXPECT_EQ(live_statements(*db).size(), kStatementCacheCapacity);
}

TEST(StatementCache, FollowsAMovedConnectionAndOutlivesAClosedOne) {
  auto opened = Connection::open_memory();
  ASSERT_TRUE(opened);
  Connection db = std::move(*opened);
  sqlite3_stmt* cached = nullptr;
  {
    auto stmt = db.prepare_cached("SELECT 1");
    ASSERT_TRUE(stmt);
    cached = stmt->raw();
  }
  Connection moved = std::move(db);
  auto stmt = moved.prepare_cached("SELECT 1");
  ASSERT_TRUE(stmt);
  EXPECT_EQ(stmt->raw(), cached);
  moved = Connection();  // closed while the statement is still lent; it finalises itself
  EXPECT_FALSE(moved.is_open());
}

TEST(StatementCache, ReportsAFailedPrepareAndCachesNothing) {
  auto db = Connection::open_memory();
  ASSERT_TRUE(db);
  auto bad = db->prepare_cached("SELEC 1");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message.find("syntax"), std::string::npos);
  EXPECT_EQ(db->cached_statement_count(), 0u);
  EXPECT_TRUE(live_statements(*db).empty());
}

TEST(StatementCache, SeesSchemaChangesAndTransactionsReuseTheirStatements) {
  auto db = Connection::open_memory();
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("CREATE TABLE t (n INTEGER)"));
  ASSERT_TRUE(db->run_cached("INSERT INTO t VALUES (1)"));
  ASSERT_TRUE(db->exec("ALTER TABLE t ADD COLUMN m INTEGER DEFAULT 5"));
  {
    auto stmt = db->prepare_cached("SELECT * FROM t");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(*stmt->step());
    EXPECT_EQ(stmt->column_count(), 2);
  }
  for (int i = 0; i < 3; ++i) {
    auto tx = Transaction::begin(*db);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(db->run_cached("INSERT INTO t (n) VALUES (2)"));
    if (i == 1) continue;  // rolled back
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_EQ(**db->query_int64("SELECT count(*) FROM t WHERE n = 2"), 2);
  const auto live = live_statements(*db);
  EXPECT_EQ(live.count("BEGIN IMMEDIATE"), 1u);
  EXPECT_EQ(live.count("COMMIT"), 1u);
  EXPECT_EQ(live.count("ROLLBACK"), 1u);
}

TEST(ConnectionSwitch, ReadsAsAFunctionAndFlipsWithoutAChangeOrATransaction) {
  auto db = Connection::open_memory();
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->add_switch("capture_on"));
  ASSERT_TRUE(db->exec("CREATE TEMP TABLE t (x INTEGER); CREATE TEMP TABLE log (x INTEGER);"
                       "CREATE TEMP TRIGGER t_log AFTER INSERT ON t WHEN capture_on() BEGIN INSERT INTO log VALUES (NEW.x); END;"));
  EXPECT_FALSE(db->switch_on("capture_on"));
  EXPECT_EQ(*db->query_int64("SELECT capture_on()"), 0);
  const auto changes = db->total_changes();
  ASSERT_TRUE(db->set_switch("capture_on", true));
  EXPECT_EQ(db->total_changes(), changes);
  EXPECT_TRUE(db->switch_on("capture_on"));
  ASSERT_TRUE(db->exec("INSERT INTO t VALUES (1)"));
  ASSERT_TRUE(db->set_switch("capture_on", false));
  ASSERT_TRUE(db->exec("INSERT INTO t VALUES (2)"));
  EXPECT_EQ(*db->query_text("SELECT group_concat(x) FROM log"), "1");
  // A rollback leaves the switch as it was set.
  ASSERT_TRUE(db->exec("BEGIN"));
  ASSERT_TRUE(db->set_switch("capture_on", true));
  ASSERT_TRUE(db->exec("ROLLBACK"));
  EXPECT_EQ(*db->query_int64("SELECT capture_on()"), 1);
  // A moved connection keeps its switches; an unknown name is refused.
  Connection moved = std::move(*db);
  EXPECT_TRUE(moved.switch_on("capture_on"));
  ASSERT_TRUE(moved.set_switch("capture_on", false));
  EXPECT_EQ(*moved.query_int64("SELECT capture_on()"), 0);
  auto unknown = moved.set_switch("other", true);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, SQLITE_MISUSE);
  EXPECT_FALSE(moved.switch_on("other"));
}
