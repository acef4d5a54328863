#include "zarvo_graph/error.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <system_error>

#include "zarvo_graph/error_fmt.hpp"

namespace zarvo_graph {
namespace {

TEST(GraphError, DisplaysFixedTexts) {
  struct Case {
    GraphError error;
    std::string text;
  };
  const Case cases[] = {
      {GraphError::container_unavailable(), "zarvo container unavailable"},
      {GraphError::store_unavailable("Ungültiger Katalogstatus."), "store unavailable: Ungültiger Katalogstatus."},
      {GraphError::event_gap(120), "event log gap: requested sequence precedes minSeq 120"},
      {GraphError::lock_timeout("core.oslock"), "lock timeout: core.oslock"},
      {GraphError::organization_not_found("o1"), "organization not found: o1"},
      {GraphError::organization_in_use("o1"), "organization still in use: o1"},
      {GraphError::empty_project_name(), "Project name must not be empty"},
      {GraphError::json("bad {\"x\""), "JSON error: bad {\"x\""},
      {GraphError(std::make_error_code(std::errc::file_exists)), "I/O error: File exists"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
  EXPECT_EQ(fmt::format("{}", GraphError::lock_timeout("catalog.oslock")), "lock timeout: catalog.oslock");
}

TEST(GraphError, WrapsDatabaseErrorsUnchangedWithTheirSource) {
  sqlite::SqliteError busy{SQLITE_BUSY, SQLITE_BUSY, ""};
  GraphError e = busy;
  EXPECT_EQ(e.kind(), GraphError::Kind::Sqlite);
  EXPECT_EQ(e.message(), "database error: database is locked");
  ASSERT_NE(e.sqlite_error(), nullptr);
  EXPECT_EQ(e.sqlite_error()->code, SQLITE_BUSY);
  EXPECT_TRUE(e.is_busy());
  EXPECT_EQ(e.source_message(), "database is locked");

  GraphError with_text = sqlite::SqliteError{SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: t.k"};
  EXPECT_EQ(with_text.message(), "database error: UNIQUE constraint failed: t.k");
  EXPECT_FALSE(with_text.is_busy());

  EXPECT_FALSE(GraphError::store_unavailable("x").source_message());
  EXPECT_TRUE(GraphError(std::make_error_code(std::errc::permission_denied)).source_message());
}

TEST(GraphError, DebugFormNamesTheVariant) {
  EXPECT_EQ(GraphError::container_unavailable().debug_string(), "ContainerUnavailable");
  EXPECT_EQ(GraphError::store_unavailable("a\"b").debug_string(), "StoreUnavailable(\"a\\\"b\")");
  EXPECT_EQ(GraphError::event_gap(7).debug_string(), "EventGap { min_seq: 7 }");
}

}  // namespace
}  // namespace zarvo_graph
