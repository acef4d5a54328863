#include "zarvo_graph/db/schema.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>

#include "test_support.hpp"

namespace zarvo_graph::db {
namespace {

using zarvo_graph::testing::TempDir;

// What the sqlite3 command-line tool shows of a file, as the sibling applications' tools would.
std::string sqlite3_cli(const std::filesystem::path& file, const std::string& command) {
  const std::string line = "sqlite3 '" + file.string() + "' \"" + command + "\" 2>&1";
  std::string out;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

std::int64_t count(sqlite::Connection& db, const std::string& sql) { return **db.query_int64(sql); }

TEST(Schema, CoreFileAsTheCommandLineToolSeesIt) {
  TempDir tmp;
  const auto path = tmp.path() / "core.sqlite";
  ASSERT_TRUE(open(path, core_migrations()));

  EXPECT_EQ(sqlite3_cli(path, "SELECT identifier FROM grdb_migrations ORDER BY identifier"),
            "core-v1\ncore-v2\ncore-v3\n");
  EXPECT_EQ(sqlite3_cli(path, "SELECT name FROM sqlite_master WHERE type IN ('table','index') AND name NOT LIKE "
                              "'sqlite_%' ORDER BY name"),
            "action_queue\naction_registry\ncontacts\nedges\nengagements\nevent_log\ngrdb_migrations\n"
            "idx_action_queue_state\nidx_edges_from\nidx_edges_to\nmeta\norganizations\n");
  EXPECT_EQ(sqlite3_cli(path, "SELECT key, value FROM meta"), "minSeq|0\n");
  const std::string schema = sqlite3_cli(path, ".schema");
  EXPECT_NE(schema.find("CREATE INDEX idx_edges_to   ON edges(toUrn);"), std::string::npos) << schema;
  EXPECT_NE(schema.find("UNIQUE(fromUrn, toUrn, type)"), std::string::npos);
  EXPECT_NE(schema.find("seq INTEGER PRIMARY KEY AUTOINCREMENT"), std::string::npos);
  EXPECT_EQ(sqlite3_cli(path, "SELECT name || ' ' || type || ' ' || [notnull] || ' ' || ifnull(dflt_value, '-') "
                              "FROM pragma_table_info('organizations')"),
            "id TEXT 0 -\nname TEXT 1 -\ndomain TEXT 0 -\nvatId TEXT 0 -\naddress TEXT 0 -\n"
            "createdAt DATETIME 1 -\nupdatedAt DATETIME 1 -\ncolor TEXT 0 -\n");
  EXPECT_EQ(sqlite3_cli(path, "SELECT name || ' ' || type || ' ' || ifnull(dflt_value, '-') "
                              "FROM pragma_table_info('action_queue')"),
            "id TEXT -\nactionId TEXT -\nparamsJSON TEXT '{}'\nstate TEXT 'pending'\nresultJSON TEXT -\n"
            "errorText TEXT -\ncreatedAt DATETIME -\nupdatedAt DATETIME -\n");
}

TEST(Schema, ProjectionFileAsTheCommandLineToolSeesIt) {
  TempDir tmp;
  const auto path = tmp.path() / "tavo.projection.sqlite";
  ASSERT_TRUE(open(path, projection_migrations()));
  EXPECT_EQ(sqlite3_cli(path, "SELECT identifier FROM grdb_migrations"), "proj-v1\n");
  EXPECT_EQ(sqlite3_cli(path, "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
            "nodes_ad\nnodes_ai\nnodes_au\n");
  const std::string schema = sqlite3_cli(path, ".schema nodes_fts");
  EXPECT_NE(schema.find("CREATE VIRTUAL TABLE nodes_fts USING fts5("), std::string::npos) << schema;
  EXPECT_NE(schema.find("searchText, content='nodes', content_rowid='rowid'"), std::string::npos) << schema;
}

// Every column as the sibling applications declare it: name, declared type, NOT NULL,
// default and primary-key position, in table order.
TEST(Schema, EveryColumnIsDeclaredAsTheSiblingApplicationsDeclareIt) {
  struct Case {
    MigrationList migrations;
    const char* file;
    const char* table;
    const char* columns;
  };
  const Case cases[] = {
      {core_migrations(), "core.sqlite", "contacts",
       "id TEXT 0 - 1;displayName TEXT 1 - 0;emails TEXT 1 '[]' 0;phones TEXT 1 '[]' 0;orgId TEXT 0 - 0;"
       "notes TEXT 0 - 0;mergedRefs TEXT 1 '[]' 0;createdAt DATETIME 1 - 0;updatedAt DATETIME 1 - 0"},
      {core_migrations(), "core.sqlite", "organizations",
       "id TEXT 0 - 1;name TEXT 1 - 0;domain TEXT 0 - 0;vatId TEXT 0 - 0;address TEXT 0 - 0;"
       "createdAt DATETIME 1 - 0;updatedAt DATETIME 1 - 0;color TEXT 0 - 0"},
      {core_migrations(), "core.sqlite", "engagements",
       "id TEXT 0 - 1;title TEXT 1 - 0;orgId TEXT 0 - 0;contactId TEXT 0 - 0;status TEXT 1 'active' 0;"
       "defaultHourlyRate DOUBLE 0 - 0;currencyCode TEXT 0 - 0;createdAt DATETIME 1 - 0;updatedAt DATETIME 1 - 0"},
      {core_migrations(), "core.sqlite", "edges",
       "id TEXT 0 - 1;fromUrn TEXT 1 - 0;toUrn TEXT 1 - 0;type TEXT 1 - 0;propsJSON TEXT 0 - 0;"
       "createdBy TEXT 1 - 0;createdAt DATETIME 1 - 0"},
      {core_migrations(), "core.sqlite", "event_log",
       "seq INTEGER 0 - 1;type TEXT 1 - 0;urn TEXT 1 - 0;payloadJSON TEXT 1 '{}' 0;app TEXT 1 - 0;"
       "ts DATETIME 1 - 0"},
      {core_migrations(), "core.sqlite", "meta", "key TEXT 0 - 1;value TEXT 1 - 0"},
      {core_migrations(), "core.sqlite", "action_registry",
       "actionId TEXT 0 - 1;app TEXT 1 - 0;title TEXT 1 - 0;paramSchemaJSON TEXT 1 - 0;dispatchJSON TEXT 1 - 0;"
       "updatedAt DATETIME 1 - 0"},
      {core_migrations(), "core.sqlite", "action_queue",
       "id TEXT 0 - 1;actionId TEXT 1 - 0;paramsJSON TEXT 1 '{}' 0;state TEXT 1 'pending' 0;"
       "resultJSON TEXT 0 - 0;errorText TEXT 0 - 0;createdAt DATETIME 1 - 0;updatedAt DATETIME 1 - 0"},
      {core_migrations(), "core.sqlite", "grdb_migrations", "identifier TEXT 1 - 1"},
      {projection_migrations(), "tavo.projection.sqlite", "nodes",
       "rowid INTEGER 0 - 1;urn TEXT 1 - 0;type TEXT 1 - 0;app TEXT 1 - 0;title TEXT 1 - 0;subtitle TEXT 0 - 0;"
       "timestamp DATETIME 0 - 0;propsJSON TEXT 1 '{}' 0;searchText TEXT 1 '' 0;updatedAt DATETIME 1 - 0"},
  };
  TempDir tmp;
  for (const auto& c : cases) {
    auto db = open(tmp.path() / c.file, c.migrations);
    ASSERT_TRUE(db) << c.file;
    auto columns = db->query_text(
        fmt::format("SELECT group_concat(name || ' ' || type || ' ' || [notnull] || ' ' || ifnull(dflt_value, '-') || "
                    "' ' || pk, ';') FROM (SELECT * FROM pragma_table_info('{}') ORDER BY cid)",
                    c.table));
    ASSERT_TRUE(columns) << c.table;
    EXPECT_EQ(columns->value_or(""), c.columns) << c.table;
  }
  auto core = open(tmp.path() / "core.sqlite", core_migrations());
  ASSERT_TRUE(core);
  EXPECT_EQ(**core->query_text("SELECT group_concat(name || ' ' || tbl_name || ' ' || ifnull(sql, '-'), ';') FROM "
                               "(SELECT * FROM sqlite_master WHERE type = 'index' ORDER BY name)"),
            "idx_action_queue_state action_queue CREATE INDEX idx_action_queue_state ON action_queue(state);"
            "idx_edges_from edges CREATE INDEX idx_edges_from ON edges(fromUrn);"
            "idx_edges_to edges CREATE INDEX idx_edges_to   ON edges(toUrn);"
            "sqlite_autoindex_action_queue_1 action_queue -;sqlite_autoindex_action_registry_1 action_registry -;"
            "sqlite_autoindex_contacts_1 contacts -;sqlite_autoindex_edges_1 edges -;"
            "sqlite_autoindex_edges_2 edges -;sqlite_autoindex_engagements_1 engagements -;"
            "sqlite_autoindex_grdb_migrations_1 grdb_migrations -;sqlite_autoindex_meta_1 meta -;"
            "sqlite_autoindex_organizations_1 organizations -");
}

TEST(Schema, CoreTablesKeepTheirContracts) {
  TempDir tmp;
  auto db = open(tmp.path() / "core.sqlite", core_migrations());
  ASSERT_TRUE(db);
  const char* edge = "INSERT INTO edges (id, fromUrn, toUrn, type, createdBy, createdAt) VALUES "
                     "(?1, 'zarvo:tavo/timeentry/e1', 'zarvo:core/engagement/g1', 'for', 'tavo', '2026-01-01 00:00:00.000')";
  ASSERT_TRUE(db->prepare(edge)->bind(1, "a").run());
  auto dup = db->prepare(edge)->bind(1, "b").run();
  ASSERT_FALSE(dup);
  EXPECT_TRUE(dup.error().is_constraint());

  const char* event = "INSERT INTO event_log (type, urn, app, ts) VALUES ('x', 'zarvo:tavo/timeentry/e1', 'tavo', "
                      "'2026-01-01 00:00:00.000')";
  ASSERT_TRUE(db->exec(event));
  ASSERT_TRUE(db->exec(event));
  ASSERT_TRUE(db->exec("DELETE FROM event_log WHERE seq = 2"));
  ASSERT_TRUE(db->exec(event));
  EXPECT_EQ(count(*db, "SELECT max(seq) FROM event_log"), 3);
  EXPECT_EQ(**db->query_text("SELECT payloadJSON FROM event_log WHERE seq = 1"), "{}");
}

TEST(Schema, FullTextIndexFollowsTheNodes) {
  TempDir tmp;
  auto db = open(tmp.path() / "tavo.projection.sqlite", projection_migrations());
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("INSERT INTO nodes (urn, type, app, title, searchText, updatedAt) VALUES "
                       "('zarvo:tavo/timeentry/e1', 'timeentry', 'tavo', 'T', 'Rechnung Alpha', '2026-01-01 00:00:00.000')"));
  ASSERT_TRUE(db->exec("INSERT INTO nodes (urn, type, app, title, updatedAt) VALUES "
                       "('zarvo:tavo/timeentry/e2', 'timeentry', 'tavo', 'T2', '2026-01-01 00:00:00.000')"));
  EXPECT_EQ(**db->query_text("SELECT searchText || '|' || propsJSON FROM nodes WHERE urn = 'zarvo:tavo/timeentry/e2'"), "|{}");
  const std::string match = "SELECT count(*) FROM nodes_fts WHERE nodes_fts MATCH ";
  EXPECT_EQ(count(*db, match + "'\"Rech\"*'"), 1);
  ASSERT_TRUE(db->exec("UPDATE nodes SET searchText = 'Beta' WHERE urn = 'zarvo:tavo/timeentry/e1'"));
  EXPECT_EQ(count(*db, match + "'\"Rech\"*'"), 0);
  EXPECT_EQ(count(*db, match + "'beta'"), 1);
  ASSERT_TRUE(db->exec("DELETE FROM nodes WHERE urn = 'zarvo:tavo/timeentry/e1'"));
  EXPECT_EQ(count(*db, match + "'beta'"), 0);
}

}  // namespace
}  // namespace zarvo_graph::db
