#include "zarvo_graph/draft_cover.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "zarvo_graph/db/schema.hpp"

namespace zarvo_graph {
namespace {

using zarvo_graph::testing::TempDir;

TEST(DraftCover, CollectsRanvoInvoicesPerTavoEntry) {
  TempDir tmp;
  auto core = db::open(tmp.path() / "core.sqlite", db::core_migrations());
  ASSERT_TRUE(core);
  struct Edge {
    const char* id;
    const char* from;
    const char* to;
    const char* type;
    const char* by;
  };
  const Edge edges[] = {
      {"1", "zarvo:ranvo/invoice/I2", "zarvo:tavo/timeentry/E1", "draft_covers", "ranvo"},
      {"2", "zarvo:ranvo/invoice/I1", "zarvo:tavo/timeentry/E1", "draft_covers", "ranvo"},
      {"3", "zarvo:ranvo/invoice/I3", "zarvo:tavo/timeentry/E2", "draft_covers", "pelu"},
      {"4", "zarvo:pelu/meeting/M1", "zarvo:tavo/timeentry/E2", "draft_covers", "ranvo"},
      {"5", "zarvo:ranvo/invoice/I4", "zarvo:tavo/project/P1", "draft_covers", "ranvo"},
      {"6", "zarvo:ranvo/invoice/I5", "zarvo:tavo/timeentry/E3", "covers", "ranvo"},
      {"7", "zarvo:ranvo/invoice/I6", "zarvo:tavo/timeentry/E3", "draft_covers", "foo"},
  };
  for (const auto& e : edges) {
    auto insert = core->prepare("INSERT INTO edges (id, fromUrn, toUrn, type, createdBy, createdAt) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, '2026-01-01 00:00:00.000')");
    ASSERT_TRUE(insert->bind(1, e.id).bind(2, e.from).bind(3, e.to).bind(4, e.type).bind(5, e.by).run());
  }
  auto covered = draft_covered_entries(*core);
  ASSERT_TRUE(covered) << covered.error().message();
  const std::map<std::string, std::set<std::string>> expected = {
      {"zarvo:tavo/timeentry/e1", {"zarvo:ranvo/invoice/i1", "zarvo:ranvo/invoice/i2"}}};
  EXPECT_EQ(*covered, expected);
  // One link per entry: the edge stored last wins, whatever its text.
  auto links = draft_invoice_links(*core);
  ASSERT_TRUE(links) << links.error().message();
  EXPECT_EQ(*links, (std::map<std::string, std::string>{{"zarvo:tavo/timeentry/e1", "zarvo:ranvo/invoice/i1"}}));

  ASSERT_TRUE(core->exec("INSERT INTO edges (id, fromUrn, toUrn, type, createdBy, createdAt) VALUES "
                         "('8', 'zarvo:ranvo/invoice/I9', 'zarvo:tavo/timeentry/E9', 'draft_covers', 'ranvo', 'soon')"));
  auto bad = draft_covered_entries(*core);
  ASSERT_FALSE(bad);
  EXPECT_FALSE(draft_invoice_links(*core));
  EXPECT_EQ(bad.error().message(), "database error: column createdAt is not a date");
}

}  // namespace
}  // namespace zarvo_graph
