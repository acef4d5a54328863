// The core store's read-only open and the removal of a deleted node's belongs_to edges.

#include <gtest/gtest.h>

#include "suite_container.hpp"
#include "zarvo_graph/catalog/lifecycle.hpp"
#include "zarvo_graph/core_store/core_readonly.hpp"

namespace zarvo_graph {
namespace {

using testing::SuiteContainer;

TEST(OpenCoreReadonly, NeverCreatesAndNeverWrites) {
  SuiteContainer c;
  const auto path = core_store::core_db_path(c.path());
  EXPECT_FALSE(core_store::open_core_readonly(path));
  EXPECT_FALSE(std::filesystem::exists(path));
  c.core("INSERT INTO meta VALUES ('k', 'v');");
  auto core = core_store::open_core_readonly(path);
  ASSERT_TRUE(core);
  EXPECT_EQ(*core->query_text("SELECT value FROM meta WHERE key = 'k'"), "v");
  EXPECT_FALSE(core->exec("INSERT INTO meta VALUES ('x', 'y')"));
}

TEST(OpenCoreReadonly, RefusesPathsSqliteWouldCut) {
  SuiteContainer c;
  c.core("SELECT 1;");
  const std::string real = core_store::core_db_path(c.path()).native();
  // With the NUL the text up to it names the real file: the open must not reach it.
  EXPECT_FALSE(core_store::open_core_readonly(std::filesystem::path(real + std::string(1, '\0') + "x")));
  EXPECT_FALSE(core_store::open_core_readonly(c.path() / "co\xffre.sqlite"));
}

TEST(DeleteBelongsToEdges, OnlyTheNodesOwnBelongsToEdges) {
  SuiteContainer c;
  c.core("INSERT INTO edges VALUES ('1', 'zarvo:core/engagement/e1', 'zarvo:core/org/o1', 'belongs_to', NULL, 'core', 0);"
         "INSERT INTO edges VALUES ('2', 'zarvo:core/engagement/e1', 'zarvo:core/org/o2', 'belongs_to', NULL, 'core', 0);"
         "INSERT INTO edges VALUES ('3', 'zarvo:core/engagement/e1', 'zarvo:core/org/o1', 'about', NULL, 'core', 0);"
         "INSERT INTO edges VALUES ('4', 'zarvo:core/org/o1', 'zarvo:core/engagement/e1', 'belongs_to', NULL, 'core', 0);");
  auto core = db::open(core_store::core_db_path(c.path()), db::core_migrations());
  ASSERT_TRUE(core);
  auto removed = catalog::delete_belongs_to_edges(*core, "zarvo:core/engagement/e1");
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, 2u);
  EXPECT_EQ(*core->query_text("SELECT group_concat(id) FROM (SELECT id FROM edges ORDER BY id)"), "3,4");
  EXPECT_EQ(*catalog::delete_belongs_to_edges(*core, "zarvo:core/engagement/e1"), 0u);
}

}  // namespace
}  // namespace zarvo_graph
