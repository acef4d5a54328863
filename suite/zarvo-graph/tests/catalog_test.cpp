#include "zarvo_graph/catalog.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.hpp"

namespace zarvo_graph::catalog {
namespace {

using zarvo_graph::SuiteApp;
using zarvo_graph::testing::TempDir;

// The link columns of the application store's tables, as the guard reads them.
constexpr std::string_view kAppSchema = R"(
  CREATE TABLE client (id TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, zg_org_id TEXT);
  CREATE TABLE project (id TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, client_id TEXT COLLATE NOCASE,
                        zg_engagement_id TEXT);
  CREATE TABLE time_entry (id TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, client_id TEXT COLLATE NOCASE,
                           project_id TEXT COLLATE NOCASE);
)";

class CatalogGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = sqlite::Connection::open(dir_.path() / "tavo.sqlite");
    ASSERT_TRUE(opened);
    app_ = std::move(*opened);
    ASSERT_TRUE(app_.exec(kAppSchema));
  }

  void make_core() {
    auto core = sqlite::Connection::open(dir_.path() / "core.sqlite");
    ASSERT_TRUE(core);
    ASSERT_TRUE(core->exec("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
  }

  void set_state(const std::string& urn, const std::string& value) {
    auto core = sqlite::Connection::open(dir_.path() / "core.sqlite");
    ASSERT_TRUE(core);
    auto st = core->prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)");
    ASSERT_TRUE(st);
    st->bind(1, "catalog.state." + urn).bind(2, value);
    ASSERT_TRUE(st->run());
  }

  void exec(std::string_view sql) { ASSERT_TRUE(app_.exec(sql)) << sql; }

  // Runs `write` between the two listings, the way a guarded store write does.
  GraphStatus guarded(std::string_view write) {
    auto before = catalog_refs_of_rows(app_, SuiteApp::Tavo);
    if (!before) return tavo_core::err(before.error());
    if (!app_.exec(write)) return tavo_core::err(GraphError(app_.last_error()));
    return ensure_refs_not_deleted(dir_.path(), *before, app_, SuiteApp::Tavo);
  }

  TempDir dir_;
  sqlite::Connection app_;
};

TEST_F(CatalogGuardTest, ListsEntryAndProjectLinksWithLowerCasedCatalogIds) {
  exec(R"(INSERT INTO client VALUES ('C1', 'ORG-A'), ('c2', NULL);
          INSERT INTO project VALUES ('P1', 'C1', NULL), ('P2', 'c2', 'ENG-B');
          INSERT INTO time_entry VALUES ('e1', NULL, 'P1'), ('e2', 'c2', NULL), ('e3', NULL, NULL);)");
  auto refs = catalog_refs_of_rows(app_, SuiteApp::Tavo);
  ASSERT_TRUE(refs);
  const CatalogRefSet expected = {
      {"entry:e1", "zarvo:core/engagement/p1"},  // project without suite id: its own id
      {"entry:e1", "zarvo:core/org/org-a"},      // no client of its own: the project's client
      {"entry:e2", "zarvo:core/org/c2"},         // no project: no engagement
      {"project:zarvo:core/engagement/eng-b", "zarvo:core/org/c2"},
      {"project:zarvo:core/engagement/p1", "zarvo:core/org/org-a"},
  };
  EXPECT_EQ(*refs, expected);
}

TEST_F(CatalogGuardTest, AppsWithoutLinksGiveAnEmptySetWithoutReading) {
  sqlite::Connection empty = std::move(*sqlite::Connection::open_memory());
  for (SuiteApp app : {SuiteApp::Pelu, SuiteApp::Core, SuiteApp::Vux}) {
    auto refs = catalog_refs_of_rows(empty, app);
    ASSERT_TRUE(refs) << app;
    EXPECT_TRUE(refs->empty());
  }
  // Ranvo's invoices carry their URN texts; texts of other apps or types are skipped.
  ASSERT_TRUE(empty.exec("CREATE TABLE invoice (id TEXT, org_urn TEXT, engagement_urn TEXT);"
                         "INSERT INTO invoice VALUES ('i1', 'zarvo:core/org/ACME', 'zarvo:pelu/meeting/x'),"
                         "('i2', 'nonsense', 'zarvo:core/engagement/E')"));
  auto refs = catalog_refs_of_rows(empty, SuiteApp::Ranvo);
  ASSERT_TRUE(refs);
  const CatalogRefSet expected = {{"i1", "zarvo:core/org/acme"}, {"i2", "zarvo:core/engagement/e"}};
  EXPECT_EQ(*refs, expected);
}

TEST_F(CatalogGuardTest, RefusesOnlyNewLinksToDeletedItems) {
  make_core();
  exec(R"(INSERT INTO client VALUES ('c1', NULL), ('c2', 'ORG-GONE');
          INSERT INTO project VALUES ('p1', 'c1', NULL), ('p2', 'c1', 'eng-gone'), ('p3', 'c1', 'eng-old');
          INSERT INTO time_entry VALUES ('e1', 'c1', 'p1'), ('e2', 'c1', 'p3');)");
  set_state("zarvo:core/org/org-gone", "deleted");
  set_state("zarvo:core/engagement/eng-gone", "deleted");
  set_state("zarvo:core/engagement/eng-old", "deleted");
  set_state("zarvo:core/engagement/p1", "archived");

  struct Case {
    std::string_view write;
    bool refused;
  };
  const Case cases[] = {
      {"UPDATE time_entry SET id = id WHERE id = 'e2'", false},             // keeps a link to a deleted item
      {"UPDATE time_entry SET project_id = 'p2' WHERE id = 'e1'", true},    // moves to a deleted engagement
      {"INSERT INTO project VALUES ('p9', 'c2', NULL)", true},              // client's organization deleted
      {"INSERT INTO time_entry VALUES ('e9', 'c1', 'p1')", false},          // archived passes
      {"DELETE FROM time_entry WHERE id = 'e2'", false},                    // removing links never fails
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(app_.exec("SAVEPOINT t"));
    auto result = guarded(c.write);
    ASSERT_TRUE(app_.exec("ROLLBACK TO t; RELEASE t"));
    EXPECT_EQ(!result, c.refused) << c.write;
    if (!result) {
      EXPECT_EQ(result.error().message(), "store unavailable: " + std::string(kDeletedSuiteWide)) << c.write;
    }
  }
}

TEST_F(CatalogGuardTest, PassesWithoutARegularCoreStore) {
  exec("INSERT INTO client VALUES ('c1', NULL)");
  EXPECT_TRUE(guarded("INSERT INTO project VALUES ('p1', 'c1', NULL)"));
  std::filesystem::create_directory(dir_.path() / "core.sqlite");
  EXPECT_TRUE(guarded("INSERT INTO project VALUES ('p2', 'c1', NULL)"));
}

TEST_F(CatalogGuardTest, CoreStoreWithoutMetaFailsWritesThatAddLinks) {
  { auto core = sqlite::Connection::open(dir_.path() / "core.sqlite"); ASSERT_TRUE(core); }
  exec("INSERT INTO client VALUES ('c1', NULL)");
  auto result = guarded("INSERT INTO project VALUES ('p1', 'c1', NULL)");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), GraphError::Kind::Sqlite);
  EXPECT_TRUE(guarded("UPDATE client SET id = id"));  // nothing new: no lookup
}

TEST_F(CatalogGuardTest, UnknownStateTextsAreInvalid) {
  make_core();
  exec("INSERT INTO client VALUES ('c1', NULL)");
  for (auto value : {"Deleted", "active"}) {
    set_state("zarvo:core/org/c1", value);
    ASSERT_TRUE(app_.exec("SAVEPOINT t"));
    auto result = guarded("INSERT INTO project VALUES ('p1', 'c1', NULL)");
    ASSERT_TRUE(app_.exec("ROLLBACK TO t; RELEASE t"));
    ASSERT_FALSE(result) << value;
    EXPECT_EQ(result.error().message(), "store unavailable: Ungültiger Katalogstatus.");
  }
}

TEST(GraphErrorIntoSqlite, ReadsAsTheSuiteErrorsText) {
  const auto e = graph_error_into_sqlite(GraphError::lock_timeout("catalog.oslock"));
  EXPECT_EQ(e.message, "lock timeout: catalog.oslock");
}

}  // namespace
}  // namespace zarvo_graph::catalog
