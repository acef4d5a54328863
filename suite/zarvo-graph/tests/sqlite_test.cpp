#include "zarvo_graph/sqlite.hpp"

#include <gtest/gtest.h>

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
