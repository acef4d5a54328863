#include "zarvo_graph/catalog.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <fmt/format.h>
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

// Every case runs on a connection with the guard's triggers (the application store's) and on
// one without them (a connection of its own, which lists the links to the watched items).
class CatalogGuardTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    auto opened = sqlite::Connection::open(dir_.path() / "tavo.sqlite");
    ASSERT_TRUE(opened);
    app_ = std::move(*opened);
    ASSERT_TRUE(app_.exec(kAppSchema));
    if (GetParam()) {
      ASSERT_TRUE(install_write_guard_capture(app_));
    }
  }

  // The scope a write takes when an item can refuse and the core store reads.
  static WriteGuard::Scope narrow() { return GetParam() ? WriteGuard::Scope::Changed : WriteGuard::Scope::Watched; }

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

  // Runs `write` between the two full listings.
  GraphStatus fully_guarded(std::string_view write) {
    auto before = catalog_refs_of_rows(app_, SuiteApp::Tavo);
    if (!before) return tavo_core::err(before.error());
    if (!app_.exec(write)) return tavo_core::err(GraphError(app_.last_error()));
    return ensure_refs_not_deleted(dir_.path(), *before, app_, SuiteApp::Tavo);
  }

  struct Guarded {
    GraphStatus status;
    WriteGuard::Scope scope = WriteGuard::Scope::Nothing;
  };
  // Runs `write` inside the write guard, the way a guarded store write does.
  Guarded write_guarded(std::string_view write, SuiteApp app = SuiteApp::Tavo) {
    auto guard = WriteGuard::before_write(dir_.path(), app_, app);
    if (!guard) return {tavo_core::err(guard.error())};
    if (!app_.exec(write)) return {tavo_core::err(GraphError(app_.last_error())), guard->scope()};
    return {guard->after_write(app_), guard->scope()};
  }

  static std::string outcome(const GraphStatus& status) { return status ? "passed" : status.error().message(); }

  // The write guard's decision, checked against the full listings' decision on the same rows
  // (that run is rolled back). The write stays applied, as after a write the guard let pass.
  GraphStatus guarded(std::string_view write) {
    EXPECT_TRUE(app_.exec("SAVEPOINT full"));
    const std::string full = outcome(fully_guarded(write));
    EXPECT_TRUE(app_.exec("ROLLBACK TO full; RELEASE full"));
    auto cheap = write_guarded(write);
    EXPECT_EQ(outcome(cheap.status), full) << write;
    return std::move(cheap.status);
  }

  // The scope the write guard takes for `write`, and its outcome; the write is rolled back.
  Guarded probe(std::string_view write, SuiteApp app = SuiteApp::Tavo) {
    EXPECT_TRUE(app_.exec("SAVEPOINT probe"));
    auto result = write_guarded(write, app);
    EXPECT_TRUE(app_.exec("ROLLBACK TO probe; RELEASE probe"));
    return result;
  }

  TempDir dir_;
  sqlite::Connection app_;
};

TEST_P(CatalogGuardTest, ListsEntryAndProjectLinksWithLowerCasedCatalogIds) {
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

TEST_P(CatalogGuardTest, AppsWithoutLinksGiveAnEmptySetWithoutReading) {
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

TEST_P(CatalogGuardTest, RefusesOnlyNewLinksToDeletedItems) {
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

TEST_P(CatalogGuardTest, PassesWithoutARegularCoreStore) {
  exec("INSERT INTO client VALUES ('c1', NULL)");
  EXPECT_TRUE(guarded("INSERT INTO project VALUES ('p1', 'c1', NULL)"));
  std::filesystem::create_directory(dir_.path() / "core.sqlite");
  EXPECT_TRUE(guarded("INSERT INTO project VALUES ('p2', 'c1', NULL)"));
}

TEST_P(CatalogGuardTest, CoreStoreWithoutMetaFailsWritesThatAddLinks) {
  { auto core = sqlite::Connection::open(dir_.path() / "core.sqlite"); ASSERT_TRUE(core); }
  exec("INSERT INTO client VALUES ('c1', NULL)");
  auto result = guarded("INSERT INTO project VALUES ('p1', 'c1', NULL)");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), GraphError::Kind::Sqlite);
  EXPECT_TRUE(guarded("UPDATE client SET id = id"));  // nothing new: no lookup
}

TEST_P(CatalogGuardTest, UnknownStateTextsAreInvalid) {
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

TEST_P(CatalogGuardTest, WithoutItemsThatCanRefuseNothingIsListed) {
  exec(R"(INSERT INTO client VALUES ('c1', NULL); INSERT INTO project VALUES ('p1', 'c1', NULL);)");
  EXPECT_EQ(probe("INSERT INTO time_entry VALUES ('e1', 'c1', 'p1')").scope, WriteGuard::Scope::Nothing);
  make_core();
  set_state("zarvo:core/org/c1", "archived");
  const auto archived = probe("INSERT INTO time_entry VALUES ('e1', 'c1', 'p1')");
  EXPECT_EQ(archived.scope, WriteGuard::Scope::Nothing);
  EXPECT_TRUE(archived.status);
  // Applications without links never look at the core store.
  set_state("zarvo:core/org/c1", "deleted");
  EXPECT_EQ(probe("INSERT INTO time_entry VALUES ('e1', 'c1', 'p1')", SuiteApp::Pelu).scope,
            WriteGuard::Scope::Nothing);
}

TEST_P(CatalogGuardTest, ADeletedItemListsOnlyItsLinksAndLetsUnrelatedWritesPass) {
  make_core();
  exec(R"(INSERT INTO client VALUES ('c1', NULL), ('c2', 'ORG-GONE');
          INSERT INTO project VALUES ('p1', 'c1', NULL), ('p2', 'c2', NULL);
          INSERT INTO time_entry VALUES ('e1', 'c2', 'p2'), ('e2', NULL, 'p2');)");
  set_state("zarvo:core/org/org-gone", "deleted");
  for (std::string_view write : {"INSERT INTO time_entry VALUES ('e9', 'c1', 'p1')",
                                 "UPDATE time_entry SET id = id WHERE id = 'e1'",   // keeps its old link
                                 "DELETE FROM time_entry WHERE id = 'e2'",
                                 "UPDATE client SET zg_org_id = NULL WHERE id = 'c2'"}) {
    const auto result = probe(write);
    EXPECT_EQ(result.scope, narrow()) << write;
    EXPECT_TRUE(result.status) << write;
    ASSERT_TRUE(app_.exec("SAVEPOINT t"));
    EXPECT_TRUE(guarded(write)) << write;
    ASSERT_TRUE(app_.exec("ROLLBACK TO t; RELEASE t"));
  }
}

TEST_P(CatalogGuardTest, ANewLinkToADeletedItemIsRefusedOnEveryRoad) {
  make_core();
  exec(R"(INSERT INTO client VALUES ('c1', NULL), ('c2', 'ORG-GONE'), ('c3', 'org-odd');
          INSERT INTO project VALUES ('p1', 'c1', NULL), ('p2', 'c1', 'ENG-GONE'), ('p3', 'c2', NULL);
          INSERT INTO time_entry VALUES ('e1', 'c1', 'p1');)");
  set_state("zarvo:core/org/org-gone", "deleted");
  set_state("zarvo:core/engagement/eng-gone", "deleted");
  set_state("zarvo:core/org/org-odd", "paused");
  const std::string deleted = "store unavailable: " + std::string(kDeletedSuiteWide);
  const std::string invalid = "store unavailable: " + std::string(kInvalidCatalogState);
  struct Case {
    std::string_view write;
    std::string outcome;
  };
  const Case cases[] = {
      {"UPDATE time_entry SET project_id = 'P2' WHERE id = 'e1'", deleted},         // engagement, any letter case
      {"INSERT INTO time_entry VALUES ('e8', 'C2', NULL)", deleted},                 // its own client's organization
      {"INSERT INTO time_entry VALUES ('e8', NULL, 'p3')", deleted},                 // its project's client's organization
      {"INSERT INTO project VALUES ('p9', 'c2', NULL)", deleted},                    // a project of that client
      {"UPDATE client SET zg_org_id = 'org-gone' WHERE id = 'c1'", deleted},         // relinks every row of c1
      {"UPDATE project SET zg_engagement_id = 'eng-gone' WHERE id = 'p1'", deleted},
      {"INSERT INTO time_entry VALUES ('e7', 'c3', NULL)", invalid},
      // The first new link in order decides: entry:a1 (invalid) before entry:b1 (deleted) ...
      {"INSERT INTO time_entry VALUES ('b1', 'c1', 'p2'), ('a1', 'c3', NULL)", invalid},
      // ... and for one row the engagement comes before the organization.
      {"INSERT INTO time_entry VALUES ('a1', 'c3', 'p2')", deleted},
      {"INSERT INTO time_entry VALUES ('e6', 'c1', 'p1')", "passed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(probe(c.write).scope, narrow()) << c.write;
    ASSERT_TRUE(app_.exec("SAVEPOINT t"));
    EXPECT_EQ(outcome(guarded(c.write)), c.outcome) << c.write;
    ASSERT_TRUE(app_.exec("ROLLBACK TO t; RELEASE t"));
  }
}

TEST_P(CatalogGuardTest, AnUnreadableCoreStoreFallsBackToTheFullListing) {
  exec(R"(INSERT INTO client VALUES ('c1', NULL); INSERT INTO project VALUES ('p1', 'c1', NULL);)");
  { auto core = sqlite::Connection::open(dir_.path() / "core.sqlite"); ASSERT_TRUE(core); }  // no meta table
  const auto adding = probe("INSERT INTO time_entry VALUES ('e1', 'c1', 'p1')");
  EXPECT_EQ(adding.scope, WriteGuard::Scope::Full);
  ASSERT_FALSE(adding.status);
  EXPECT_EQ(adding.status.error().kind(), GraphError::Kind::Sqlite);
  const auto keeping = probe("UPDATE client SET id = id");
  EXPECT_EQ(keeping.scope, WriteGuard::Scope::Full);
  EXPECT_TRUE(keeping.status);

  // Not a database at all: the same.
  std::filesystem::remove(dir_.path() / "core.sqlite");
  { std::ofstream(dir_.path() / "core.sqlite") << "not a database, just some text that is long enough"; }
  const auto garbage = probe("INSERT INTO time_entry VALUES ('e1', 'c1', 'p1')");
  EXPECT_EQ(garbage.scope, WriteGuard::Scope::Full);
  ASSERT_TRUE(app_.exec("SAVEPOINT t"));
  EXPECT_FALSE(guarded("INSERT INTO time_entry VALUES ('e1', 'c1', 'p1')"));
  ASSERT_TRUE(app_.exec("ROLLBACK TO t; RELEASE t"));

  // Invoices of the invoicing application are always listed whole.
  exec("CREATE TABLE invoice (id TEXT, org_urn TEXT, engagement_urn TEXT)");
  EXPECT_EQ(probe("SELECT 1", SuiteApp::Ranvo).scope, WriteGuard::Scope::Full);
}

TEST_P(CatalogGuardTest, AReplacedCoreStoreIsReadAfresh) {
  make_core();
  exec(R"(INSERT INTO client VALUES ('c1', 'org-x'); INSERT INTO project VALUES ('p1', 'c1', NULL);)");
  set_state("zarvo:core/org/org-x", "deleted");
  const auto refused = probe("INSERT INTO time_entry VALUES ('e1', 'c1', 'p1')");
  EXPECT_EQ(refused.scope, narrow());
  EXPECT_FALSE(refused.status);

  // A new file under the same name, written while the guard's connection to the old one is kept.
  std::filesystem::remove(dir_.path() / "core.sqlite");
  make_core();
  set_state("zarvo:core/org/org-x", "archived");
  const auto passed = probe("INSERT INTO time_entry VALUES ('e1', 'c1', 'p1')");
  EXPECT_EQ(passed.scope, WriteGuard::Scope::Nothing);
  EXPECT_TRUE(passed.status);

  // The same file changed in place: the kept connection sees the new state, write after
  // write while the file stays as it is, and the changed one once it changes again.
  set_state("zarvo:core/org/org-x", "deleted");
  EXPECT_FALSE(probe("INSERT INTO time_entry VALUES ('e1', 'c1', 'p1')").status);
  EXPECT_FALSE(probe("INSERT INTO time_entry VALUES ('e1', 'c1', 'p1')").status);
  set_state("zarvo:core/org/org-x", "archived");
  const auto again = probe("INSERT INTO time_entry VALUES ('e1', 'c1', 'p1')");
  EXPECT_EQ(again.scope, WriteGuard::Scope::Nothing);
  EXPECT_TRUE(again.status);
  set_state("zarvo:core/org/org-x", "deleted");
  EXPECT_FALSE(probe("INSERT INTO time_entry VALUES ('e1', 'c1', 'p1')").status);
}

// Random stores and writes over a few ids that differ in letter case or are not ASCII, items
// shared by several rows, and every state: the write guard decides each write as the full
// listings do (guarded() compares them), first refusal included.
TEST_P(CatalogGuardTest, RandomWritesDecideAsTheFullListing) {
  exec("PRAGMA synchronous = OFF");  // a thousand small writes; durability is not what is tested
  make_core();
  const std::vector<std::string> ids = {"a", "A", "b", "Äx", "äx", "c"};
  for (const std::string& id : {std::string("a"), std::string("b"), std::string("äx")}) {
    set_state("zarvo:core/org/" + id, "deleted");
  }
  set_state("zarvo:core/engagement/a", "deleted");
  set_state("zarvo:core/engagement/c", "archived");
  set_state("zarvo:core/org/c", "paused");
  set_state("zarvo:core/engagement/äx", "deleted");

  std::mt19937 random(20240611);
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  auto text_or_null = [&](const std::vector<std::string>& from) {
    return random() % 3 == 0 ? std::string("NULL") : "'" + pick(from) + "'";
  };
  const std::vector<std::string> rows = {"r1", "R1", "r2", "r3", "r4"};
  auto write = [&]() -> std::string {
    switch (random() % 14) {
      case 0: return fmt::format("INSERT INTO time_entry VALUES ('{}', {}, {})", pick(rows), text_or_null(ids), text_or_null(ids));
      case 1: return fmt::format("UPDATE time_entry SET project_id = {} WHERE id = '{}'", text_or_null(ids), pick(rows));
      case 2: return fmt::format("UPDATE time_entry SET client_id = {}, id = '{}' WHERE id = '{}'", text_or_null(ids), pick(rows), pick(rows));
      case 3: return fmt::format("DELETE FROM time_entry WHERE id = '{}'", pick(rows));
      case 4: return fmt::format("INSERT INTO project VALUES ('{}', {}, {})", pick(ids), text_or_null(ids), text_or_null(ids));
      case 5: return fmt::format("UPDATE project SET client_id = {} WHERE id = '{}'", text_or_null(ids), pick(ids));
      case 6: return fmt::format("UPDATE project SET zg_engagement_id = {}, id = '{}' WHERE id = '{}'", text_or_null(ids), pick(ids), pick(ids));
      case 7: return fmt::format("DELETE FROM project WHERE id = '{}'", pick(ids));
      case 8: return fmt::format("INSERT INTO client VALUES ('{}', {})", pick(ids), text_or_null(ids));
      case 9: return fmt::format("UPDATE client SET zg_org_id = {} WHERE id = '{}'", text_or_null(ids), pick(ids));
      case 10: return fmt::format("UPDATE client SET id = '{}' WHERE id = '{}'", pick(ids), pick(ids));
      case 11: return fmt::format("INSERT OR REPLACE INTO project VALUES ('{}', {}, {})", pick(ids), text_or_null(ids), text_or_null(ids));
      // An upsert fires the update triggers under its own conflict clause.
      case 12:
        return fmt::format("INSERT INTO time_entry VALUES ('{}', {}, {}) ON CONFLICT(id) DO UPDATE SET project_id = excluded.project_id",
                           pick(rows), text_or_null(ids), text_or_null(ids));
      default:
        return fmt::format("UPDATE OR IGNORE time_entry SET project_id = {} WHERE id = '{}'", text_or_null(ids), pick(rows));
    }
  };
  int refused = 0;
  for (int store = 0; store < 40; ++store) {
    exec("DELETE FROM time_entry; DELETE FROM project; DELETE FROM client");
    for (int i = 0; i < 8; ++i) (void)app_.exec(fmt::format("INSERT OR IGNORE INTO client VALUES ('{}', {})", pick(ids), text_or_null(ids)));
    for (int i = 0; i < 8; ++i) {
      (void)app_.exec(fmt::format("INSERT OR IGNORE INTO project VALUES ('{}', {}, {})", pick(ids), text_or_null(ids), text_or_null(ids)));
    }
    for (int i = 0; i < 8; ++i) {
      (void)app_.exec(fmt::format("INSERT OR IGNORE INTO time_entry VALUES ('{}', {}, {})", pick(rows), text_or_null(ids), text_or_null(ids)));
    }
    for (int w = 0; w < 25; ++w) {
      std::string sql = write();
      if (random() % 3 == 0) sql += "; " + write();
      // Rows touched by a part of the write that was undone again are kept all the same.
      if (random() % 5 == 0) sql = "SAVEPOINT undone; " + write() + "; ROLLBACK TO undone; RELEASE undone; " + sql;
      ASSERT_TRUE(app_.exec("SAVEPOINT t"));
      const auto result = guarded(sql);
      if (!result && result.error().kind() == GraphError::Kind::StoreUnavailable) ++refused;
      ASSERT_TRUE(app_.exec("ROLLBACK TO t; RELEASE t"));
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(refused, 50);  // the cases reach the refusals, not only passing writes
}

INSTANTIATE_TEST_SUITE_P(Connections, CatalogGuardTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithTriggers" : "WithoutTriggers"; });

TEST(GraphErrorIntoSqlite, ReadsAsTheSuiteErrorsText) {
  const auto e = graph_error_into_sqlite(GraphError::lock_timeout("catalog.oslock"));
  EXPECT_EQ(e.message, "lock timeout: catalog.oslock");
}

}  // namespace
}  // namespace zarvo_graph::catalog
