#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "test_support.hpp"
#include "zarvo_graph/catalog/lifecycle.hpp"
#include "zarvo_graph/change_bus.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/db/schema.hpp"
#include "zarvo_graph/db/store_file.hpp"

namespace zarvo_graph::catalog {
namespace {

using namespace std::chrono_literals;
using core_store::CoreStore;
using zarvo_graph::Engagement;
using zarvo_graph::Organization;
using zarvo_graph::testing::LockHolderProcess;
using zarvo_graph::testing::TempDir;

const tavo_core::Instant kT = *tavo_core::Instant::from_civil(2026, 3, 1, 10, 0, 0);

Organization org(const std::string& id) { return Organization{id, "Org " + id, {}, {}, {}, {}, kT, kT}; }
Engagement engagement(const std::string& id, std::optional<std::string> org_id, bool archived = false) {
  return Engagement{id, "Eng " + id, std::move(org_id), {}, {}, 80.0, archived, kT, kT};
}

class CatalogLifecycleTest : public ::testing::Test {
 public:
  void SetUp() override {
    auto opened = CoreStore::open(container());
    ASSERT_TRUE(opened) << opened.error().message();
    store.emplace(std::move(opened).value());
  }

  std::filesystem::path container() const { return tmp.path() / "zarvo"; }

  void exec(const std::string& sql) {
    auto db = store->lock_connection();
    ASSERT_TRUE((*db)->exec(sql)) << sql;
  }
  std::optional<std::string> text(const std::string& sql) {
    auto db = store->lock_connection();
    auto value = (*db)->query_text(sql);
    EXPECT_TRUE(value) << sql;
    return value ? *value : std::nullopt;
  }
  std::int64_t number(const std::string& sql) {
    auto db = store->lock_connection();
    return (*(*db)->query_int64(sql)).value_or(-1);
  }
  std::optional<std::string> state(const std::string& urn) {
    return text("SELECT value FROM meta WHERE key = 'catalog.state." + urn + "'");
  }
  void set_state(const std::string& urn, const std::string& value) {
    exec("INSERT OR REPLACE INTO meta (key, value) VALUES ('catalog.state." + urn + "', '" + value + "')");
  }
  std::int64_t events() { return number("SELECT count(*) FROM event_log WHERE type = 'catalog.changed'"); }
  std::optional<std::uint64_t> counter() { return change_bus::ChangeBus(container()).read_counter(); }

  // A projection of the application with one node carrying the props.
  void projection_node(SuiteApp app, const std::string& props) {
    auto db = db::open(core_store::projection_db_path(container(), app), db::projection_migrations());
    ASSERT_TRUE(db);
    auto insert = db->prepare(
        "INSERT INTO nodes (urn, type, app, title, propsJSON, updatedAt) VALUES ('zarvo:pelu/meeting/m1', 'meeting', "
        "'pelu', 'M', ?1, '2026-03-01 10:00:00.000')");
    ASSERT_TRUE(insert);
    ASSERT_TRUE(insert->bind(1, props).run());
  }

  // A Tavo store file with the link columns, registered as Tavo's catalog source.
  std::filesystem::path tavo_store(std::string_view rows) {
    const auto path = tmp.path() / "tavo.sqlite";
    auto db = sqlite::Connection::open(path);
    EXPECT_TRUE(db);
    EXPECT_TRUE(db->exec(R"(
      CREATE TABLE client (id TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, zg_org_id TEXT);
      CREATE TABLE project (id TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, client_id TEXT COLLATE NOCASE,
                            zg_engagement_id TEXT);
      CREATE TABLE time_entry (id TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, client_id TEXT COLLATE NOCASE,
                               project_id TEXT COLLATE NOCASE);)"));
    EXPECT_TRUE(db->exec(rows));
    EXPECT_TRUE(register_catalog_source(container(), SuiteApp::Tavo, path));
    return path;
  }

  TempDir tmp;
  std::optional<CoreStore> store;
};

TEST_F(CatalogLifecycleTest, OrganizationWritesKeepIdsAndCreationAndAppendAnEvent) {
  ASSERT_TRUE(store->upsert_organization(1s, org("ACME")));
  auto later = org("ACME");
  later.name = "Acme GmbH";
  later.color = "#ff0000";
  later.created_at = *kT.plus_seconds(3600);
  later.updated_at = *kT.plus_seconds(3600);
  ASSERT_TRUE(store->upsert_organization(1s, later));
  EXPECT_EQ(text("SELECT id || '|' || name || '|' || color || '|' || createdAt || '|' || updatedAt FROM organizations"),
            "ACME|Acme GmbH|#ff0000|2026-03-01 10:00:00.000|2026-03-01 11:00:00.000");
  EXPECT_EQ(text("SELECT group_concat(urn || '/' || app || '/' || payloadJSON) FROM event_log"),
            "zarvo:core/org/acme/core/{},zarvo:core/org/acme/core/{}");
  // Core writes post nothing themselves.
  EXPECT_FALSE(counter());
}

TEST_F(CatalogLifecycleTest, WritesToDeletedEntriesAreRefusedButArchivedOnesPass) {
  set_state("zarvo:core/org/gone", "deleted");
  set_state("zarvo:core/org/old", "archived");
  auto refused = store->upsert_organization(1s, org("GONE"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "store unavailable: " + std::string(kDeletedSuiteWide));
  EXPECT_TRUE(store->upsert_organization(1s, org("Old")));

  // An active engagement may not be attached to an organization deleted suite-wide.
  auto attached = store->upsert_engagement(1s, engagement("e1", "Gone"));
  ASSERT_FALSE(attached);
  EXPECT_EQ(attached.error().text(), kDeletedSuiteWide);
  EXPECT_EQ(number("SELECT count(*) FROM engagements"), 0);
  EXPECT_EQ(number("SELECT count(*) FROM organizations"), 1);
  EXPECT_EQ(events(), 1);

  set_state("zarvo:core/org/bad", "paused");
  auto invalid = store->upsert_organization(1s, org("bad"));
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().text(), kInvalidCatalogState);
}

TEST_F(CatalogLifecycleTest, EngagementStatusFollowsTheCatalogArchive) {
  ASSERT_TRUE(store->upsert_engagement(1s, engagement("E-Free", std::nullopt)));
  set_state("zarvo:core/engagement/e-kept", "archived");
  ASSERT_TRUE(store->upsert_engagement(1s, engagement("E-Kept", std::nullopt)));
  ASSERT_TRUE(store->upsert_engagement(1s, engagement("E-Own", std::nullopt, true)));
  EXPECT_EQ(text("SELECT group_concat(id || '=' || status, ',') FROM (SELECT * FROM engagements ORDER BY id)"),
            "E-Free=active,E-Kept=archived,E-Own=archived");
  set_state("zarvo:core/engagement/e-free", "deleted");
  EXPECT_FALSE(store->upsert_engagement(1s, engagement("e-FREE", std::nullopt)));
}

TEST_F(CatalogLifecycleTest, RetiringAnOrganizationRetiresItsEngagementsOfAnyCasingFirst) {
  ASSERT_TRUE(store->upsert_organization(1s, org("acme")));
  ASSERT_TRUE(store->upsert_engagement(1s, engagement("e1", "ACME")));
  ASSERT_TRUE(store->upsert_engagement(1s, engagement("e2", "Acme")));
  ASSERT_TRUE(store->upsert_engagement(1s, engagement("e3", "other")));
  exec("INSERT INTO edges VALUES ('x', 'zarvo:core/engagement/e1', 'zarvo:core/org/acme', 'belongs_to', NULL, 'tavo', "
       "'2026-03-01 10:00:00.000')");
  const auto before = events();
  auto retired = store->retire_organization("ACME");
  ASSERT_TRUE(retired) << retired.error().message();
  EXPECT_EQ(*retired, CatalogItemState::Deleted);
  EXPECT_EQ(state("zarvo:core/engagement/e1"), "deleted");
  EXPECT_EQ(state("zarvo:core/engagement/e2"), "deleted");
  EXPECT_EQ(state("zarvo:core/org/acme"), "deleted");
  EXPECT_EQ(number("SELECT count(*) FROM meta WHERE key = 'catalog.state.zarvo:core/engagement/e3'"), 0);
  EXPECT_EQ(number("SELECT count(*) FROM engagements"), 1);
  EXPECT_EQ(number("SELECT count(*) FROM organizations"), 0);
  EXPECT_EQ(number("SELECT count(*) FROM edges"), 0);  // the engagement's own belongs_to went with it
  EXPECT_EQ(events() - before, 3);
  EXPECT_EQ(text("SELECT urn FROM event_log ORDER BY seq DESC LIMIT 1"), "zarvo:core/org/acme");
  EXPECT_EQ(counter(), 1u);
}

TEST_F(CatalogLifecycleTest, AnOrganizationWithAnArchivedEngagementIsArchived) {
  ASSERT_TRUE(store->upsert_organization(1s, org("acme")));
  ASSERT_TRUE(store->upsert_engagement(1s, engagement("e1", "acme")));
  // Something else still refers to the engagement.
  exec("INSERT INTO edges VALUES ('x', 'zarvo:pelu/meeting/m', 'zarvo:core/engagement/e1', 'about', NULL, 'pelu', "
       "'2026-03-01 10:00:00.000')");
  ASSERT_EQ(*store->retire_organization("acme"), CatalogItemState::Archived);
  EXPECT_EQ(state("zarvo:core/engagement/e1"), "archived");
  EXPECT_EQ(text("SELECT status FROM engagements"), "archived");
  EXPECT_EQ(state("zarvo:core/org/acme"), "archived");
  EXPECT_EQ(number("SELECT count(*) FROM organizations"), 1);
}

TEST_F(CatalogLifecycleTest, AFailingEngagementLeavesTheWholeOrganizationUnchanged) {
  ASSERT_TRUE(store->upsert_organization(1s, org("acme")));
  ASSERT_TRUE(store->upsert_engagement(1s, engagement("e1", "acme")));
  ASSERT_TRUE(store->upsert_engagement(1s, engagement("e2", "acme")));
  set_state("zarvo:core/engagement/e2", "broken");
  const auto before = events();
  auto retired = store->retire_organization("acme");
  ASSERT_FALSE(retired);
  EXPECT_EQ(retired.error().text(), kInvalidCatalogState);
  EXPECT_FALSE(state("zarvo:core/engagement/e1"));
  EXPECT_FALSE(state("zarvo:core/org/acme"));
  EXPECT_EQ(number("SELECT count(*) FROM engagements"), 2);
  EXPECT_EQ(events(), before);
  EXPECT_FALSE(counter());
}

TEST_F(CatalogLifecycleTest, RetiringADeletedItemWritesNothingButPosts) {
  set_state("zarvo:core/engagement/e9", "deleted");
  const auto before = events();
  ASSERT_EQ(*store->retire_engagement("E9"), CatalogItemState::Deleted);
  EXPECT_EQ(events(), before);
  EXPECT_EQ(counter(), 1u);
}

TEST_F(CatalogLifecycleTest, RetiringAMissingItemFailsAndChangesNothing) {
  auto retired = store->retire_engagement("nobody");
  ASSERT_FALSE(retired);
  EXPECT_EQ(retired.error().text(), kItemNotFound);
  EXPECT_EQ(events(), 0);
  EXPECT_FALSE(state("zarvo:core/engagement/nobody"));
  EXPECT_FALSE(counter());
}

TEST_F(CatalogLifecycleTest, RetiringWaitsForTheCatalogLock) {
  ASSERT_TRUE(store->upsert_engagement(1s, engagement("e1", std::nullopt)));
  LockHolderProcess holder(container() / "catalog.oslock", 60s);
  auto retired = store->retire_engagement("e1");
  ASSERT_FALSE(retired);
  EXPECT_EQ(retired.error().message(), "lock timeout: catalog.oslock");
  EXPECT_FALSE(state("zarvo:core/engagement/e1"));
}

TEST_F(CatalogLifecycleTest, ReferencesOutsideTheCoreStoreKeepItemsArchived) {
  struct Case {
    const char* name;
    std::function<void(CatalogLifecycleTest&)> arrange;
    CatalogItemState expected;
  };
  const Case cases[] = {
      {"nothing refers", [](CatalogLifecycleTest&) {}, CatalogItemState::Deleted},
      {"a node names the engagement id in another casing",
       [](CatalogLifecycleTest& t) { t.projection_node(SuiteApp::Pelu, R"({"x":[{"engagementId":"E1"}]})"); },
       CatalogItemState::Archived},
      {"a node holds the URN text in capitals",
       [](CatalogLifecycleTest& t) { t.projection_node(SuiteApp::Vux, R"(["ZARVO:CORE/ENGAGEMENT/E1"])"); },
       CatalogItemState::Archived},
      {"a node names the id under orgId only",
       [](CatalogLifecycleTest& t) { t.projection_node(SuiteApp::Pelu, R"({"orgId":"e1"})"); },
       CatalogItemState::Deleted},
      {"a node whose props are no JSON",
       [](CatalogLifecycleTest& t) { t.projection_node(SuiteApp::Ranvo, "not json"); }, CatalogItemState::Archived},
      {"Ranvo is installed but has no catalog source",
       [](CatalogLifecycleTest& t) {
         std::filesystem::create_directories(core_store::runtime_dir(t.container()) / "apps");
         std::ofstream(core_store::runtime_dir(t.container()) / "apps" / "ranvo.json") << "{}";
       },
       CatalogItemState::Archived},
      {"Tavo's catalog source file is gone",
       [](CatalogLifecycleTest& t) {
         const auto path = t.tavo_store("");
         std::filesystem::remove(path);
       },
       CatalogItemState::Archived},
      {"a time entry of Tavo points at the engagement",
       [](CatalogLifecycleTest& t) {
         t.tavo_store("INSERT INTO project VALUES ('P', NULL, 'E1'); INSERT INTO time_entry VALUES ('t', NULL, 'P');");
       },
       CatalogItemState::Archived},
      {"Tavo's rows point elsewhere",
       [](CatalogLifecycleTest& t) { t.tavo_store("INSERT INTO project VALUES ('P', NULL, 'E2');"); },
       CatalogItemState::Deleted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(container());
    std::filesystem::remove(tmp.path() / "tavo.sqlite");
    store.reset();
    auto reopened = CoreStore::open(container());
    ASSERT_TRUE(reopened);
    store.emplace(std::move(reopened).value());
    ASSERT_TRUE(store->upsert_engagement(1s, engagement("e1", std::nullopt)));
    c.arrange(*this);
    auto retired = store->retire_engagement("e1");
    ASSERT_TRUE(retired) << retired.error().message();
    EXPECT_EQ(*retired, c.expected);
  }
}

TEST_F(CatalogLifecycleTest, AProjectWhoseOwnEngagementIsDeletedNoLongerKeepsItsOrganization) {
  ASSERT_TRUE(store->upsert_organization(1s, org("acme")));
  ASSERT_TRUE(store->upsert_engagement(1s, engagement("p1", "acme")));
  tavo_store("INSERT INTO client VALUES ('C', 'ACME'); INSERT INTO project VALUES ('P1', 'C', 'p1');");
  // The cascade deletes the engagement p1 first; its project then links the organization no more.
  ASSERT_EQ(*store->retire_organization("acme"), CatalogItemState::Deleted);
  EXPECT_EQ(state("zarvo:core/org/acme"), "deleted");
}

TEST_F(CatalogLifecycleTest, ATimeEntryKeepsItsOrganizationArchived) {
  ASSERT_TRUE(store->upsert_organization(1s, org("acme")));
  tavo_store("INSERT INTO client VALUES ('C', 'ACME'); INSERT INTO time_entry VALUES ('t', 'C', NULL);");
  ASSERT_EQ(*store->retire_organization("acme"), CatalogItemState::Archived);
}

TEST_F(CatalogLifecycleTest, RestoringClearsTheStateAndReactivatesEngagements) {
  ASSERT_TRUE(store->upsert_organization(1s, org("acme")));
  ASSERT_TRUE(store->upsert_engagement(1s, engagement("e1", "acme")));
  set_state("zarvo:core/engagement/e1", "archived");
  exec("UPDATE engagements SET status = 'archived'");
  set_state("zarvo:core/org/acme", "archived");
  const auto before = events();
  ASSERT_TRUE(store->restore_catalog_item(engagement_urn("e1")));
  EXPECT_FALSE(state("zarvo:core/engagement/e1"));
  EXPECT_EQ(text("SELECT status FROM engagements"), "active");
  ASSERT_TRUE(store->restore_catalog_item(organization_urn("acme")));
  EXPECT_FALSE(state("zarvo:core/org/acme"));
  // An active item restores too, with its event.
  ASSERT_TRUE(store->restore_catalog_item(organization_urn("acme")));
  EXPECT_EQ(events() - before, 3);
  EXPECT_EQ(counter(), 3u);

  set_state("zarvo:core/org/acme", "deleted");
  auto refused = store->restore_catalog_item(organization_urn("acme"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), kDeletedSuiteWide);
  EXPECT_EQ(state("zarvo:core/org/acme"), "deleted");
}

TEST_F(CatalogLifecycleTest, CatalogSourcesAreCanonicalRegularFilesOfTavoOrRanvo) {
  const auto file = tmp.path() / "data" / "tavo.sqlite";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "x";
  ASSERT_TRUE(register_catalog_source(container(), SuiteApp::Tavo, tmp.path() / "data" / ".." / "data" / "tavo.sqlite"));
  std::filesystem::create_symlink(file, tmp.path() / "link.sqlite");
  ASSERT_TRUE(register_catalog_source(container(), SuiteApp::Tavo, tmp.path() / "link.sqlite"));
  EXPECT_EQ(number("SELECT count(*) FROM meta WHERE key = 'catalog.source.tavo'"), 1);
  EXPECT_EQ(text("SELECT value FROM meta WHERE key = 'catalog.source.tavo'"),
            std::filesystem::canonical(file).string());

  for (auto [app, path] : {std::pair{SuiteApp::Pelu, file}, std::pair{SuiteApp::Tavo, file.parent_path()},
                           std::pair{SuiteApp::Ranvo, tmp.path() / "missing"}}) {
    auto refused = register_catalog_source(container(), app, path);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), kCatalogSourceUnavailable);
  }
  auto invalid = store->set_catalog_source(1s, SuiteApp::Ranvo, std::filesystem::path("/tmp/\xff.sqlite"));
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().text(), kInvalidDataPath);
  EXPECT_EQ(number("SELECT count(*) FROM meta WHERE key = 'catalog.source.ranvo'"), 0);
}

TEST(JsonRefersToTest, MatchesIdsByKeyAndUrnTextsAnywhere) {
  const SuiteUrn org_urn = organization_urn("acme");
  struct Case {
    const char* json;
    bool refers;
  };
  const Case cases[] = {
      {R"({"orgId":"ACME"})", true},           {R"({"OrgId":"acme"})", false},
      {R"({"engagementId":"acme"})", false},   {R"({"a":{"b":["Zarvo:Core/Org/ACME"]}})", true},
      {R"({"orgId":1,"x":null,"y":true})", false}, {R"("zarvo:core/org/acme")", true},
  };
  for (const Case& c : cases) EXPECT_EQ(json_refers_to(nlohmann::json::parse(c.json), org_urn), c.refers) << c.json;
  EXPECT_TRUE(json_refers_to(nlohmann::json::parse(R"({"engagementId":"E1"})"), engagement_urn("e1")));
}

}  // namespace
}  // namespace zarvo_graph::catalog
