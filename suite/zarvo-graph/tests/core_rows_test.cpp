#include "core_rows.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "zarvo_graph/db/schema.hpp"

namespace zarvo_graph::core_store::detail {
namespace {

using zarvo_graph::testing::TempDir;

TEST(CoreRows, MinSeqIsADecimalOrZero) {
  struct Case {
    std::optional<std::string> text;
    std::int64_t value;
  };
  const Case cases[] = {
      {"10", 10},    {"+7", 7},  {"-3", -3},  {"abc", 0},  {"", 0},    {std::nullopt, 0}, {"1.5", 0},
      {" 4", 0},     {"+", 0},   {"99999999999999999999", 0}, {"-9223372036854775808", INT64_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_min_seq(c.text), c.value) << c.text.value_or("<null>");
}

class CoreRowsDb : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::open(tmp.path() / "core.sqlite", db::core_migrations());
    ASSERT_TRUE(opened);
    conn.emplace(std::move(opened).value());
  }
  std::string edges() {
    auto s = conn->prepare("SELECT group_concat(id || ',' || type || ',' || ifnull(propsJSON, 'NULL') || ',' || createdAt, ';') FROM (SELECT * FROM edges ORDER BY rowid)");
    EXPECT_TRUE(*s->step());
    return s->get_optional_text(0).value_or("");
  }
  TempDir tmp;
  std::optional<sqlite::Connection> conn;
};

TEST_F(CoreRowsDb, EdgeUpsertReplacesOnlyTheProperties) {
  EdgeRow edge{"e1", "zarvo:tavo/timeentry/a", "zarvo:core/engagement/g", "for", "{\"x\":1}", "tavo", "2026-01-01 00:00:00.000"};
  ASSERT_TRUE(upsert_edge_row(*conn, edge));
  EdgeRow again = edge;
  again.id = "e2";
  again.props_json = "{\"x\":2}";
  again.created_at = "2026-02-02 00:00:00.000";
  ASSERT_TRUE(upsert_edge_row(*conn, again));
  EXPECT_EQ(edges(), "e1,for,{\"x\":2},2026-01-01 00:00:00.000");
  again.props_json.reset();
  ASSERT_TRUE(upsert_edge_row(*conn, again));
  EXPECT_EQ(edges(), "e1,for,NULL,2026-01-01 00:00:00.000");

  EdgeRow other = edge;
  other.id = "e3";
  other.type = "about";
  ASSERT_TRUE(upsert_edge_row(*conn, other));
  EXPECT_EQ(**conn->query_int64("SELECT count(*) FROM edges"), 2);

  ASSERT_TRUE(delete_edge_row(*conn, edge.from_urn, edge.to_urn, "with"));  // none such
  EXPECT_EQ(**conn->query_int64("SELECT count(*) FROM edges"), 2);
  ASSERT_TRUE(delete_edge_row(*conn, edge.from_urn, edge.to_urn, "for"));
  EXPECT_EQ(edges(), "e3,about,{\"x\":1},2026-01-01 00:00:00.000");
}

TEST_F(CoreRowsDb, EventsGetIncreasingSequenceNumbers) {
  auto first = insert_event_row(*conn, "timeentry.created", "zarvo:tavo/timeentry/a", "{}", "tavo", "2026-01-01 00:00:00.000");
  auto second = insert_event_row(*conn, "timeentry.updated", "zarvo:tavo/timeentry/a", "{}", "tavo", "2026-01-01 00:00:00.001");
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_LT(*first, *second);
  EXPECT_EQ(*read_min_seq(*conn), 0);
  ASSERT_TRUE(conn->exec("DELETE FROM meta"));
  EXPECT_EQ(*read_min_seq(*conn), 0);
  ASSERT_TRUE(conn->exec("INSERT INTO meta VALUES ('minSeq', '10')"));
  EXPECT_EQ(*read_min_seq(*conn), 10);
}

}  // namespace
}  // namespace zarvo_graph::core_store::detail
