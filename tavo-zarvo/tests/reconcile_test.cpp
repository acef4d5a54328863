#include "tavo_zarvo/sync/reconcile.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sync_fixture.hpp"
#include "tavo_zarvo/sync/service.hpp"

namespace tavo_zarvo::testing {
namespace {

class UpliftTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    sync = sync::start(container(), local, pricing);
  }
  void TearDown() override { sync::stop(*sync); }

  void uplift_clients() {
    auto clients = store().list_clients();
    ASSERT_TRUE(clients);
    sync::uplift_clients(*sync, *clients);
  }
  void uplift_projects() {
    auto projects = store().list_projects();
    ASSERT_TRUE(projects);
    sync::uplift_projects(*sync, *projects);
  }
  std::int64_t events(std::string_view type, std::string_view urn) {
    return core_int("SELECT COUNT(*) FROM event_log WHERE type = '" + std::string(type) + "' AND urn = '" +
                    std::string(urn) + "'");
  }
  std::string counter() {
    std::ifstream in(container() / "graph.changed");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::shared_ptr<sync::SuiteSync> sync;
};

TEST_F(UpliftTest, ClientsBecomeOrganisationsUnderTheirLowerCasedIdSavedBack) {
  exec("INSERT INTO client (id, name, color, is_active) VALUES ('ACME', 'Acme Corp', '#ff0000', 1), "
       "('ÄBC', NULL, NULL, 1), ('tavo-Internal', 'Intern', NULL, 1), ('empty', '', NULL, 1)");
  uplift_clients();
  EXPECT_EQ(core_text("SELECT group_concat(id || '|' || name || '|' || ifnull(color, '-'), ';') FROM "
                      "(SELECT * FROM organizations ORDER BY id)"),
            "acme|Acme Corp|#ff0000;empty|Firma|-;äbc|Firma|-");
  EXPECT_EQ(local_text("SELECT group_concat(id || '=' || ifnull(zg_org_id, '-'), ';') FROM "
                       "(SELECT * FROM client ORDER BY id)"),
            "ACME=acme;empty=empty;tavo-Internal=-;ÄBC=äbc");
  EXPECT_EQ(events("catalog.changed", "zarvo:core/org/acme"), 1);
}

TEST_F(UpliftTest, AnUnchangedSecondRunWritesNothing) {
  exec("INSERT INTO client (id, name, is_active) VALUES ('acme', 'Acme', 1)");
  exec("INSERT INTO project (id, client_id, name, billable_default, is_active, hourly_rate) VALUES "
       "('site', 'acme', 'Site', 1, 1, 80.0)");
  uplift_clients();
  uplift_projects();
  const auto before_events = core_int("SELECT COUNT(*) FROM event_log");
  const auto before_edges = core_int("SELECT COUNT(*) FROM edges");
  const std::string before_counter = counter();
  uplift_clients();
  uplift_projects();
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM event_log"), before_events);
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM edges"), before_edges);
  EXPECT_EQ(counter(), before_counter);
}

TEST_F(UpliftTest, LinksToOrganisationsOfOthersAndRetiredItemsAreLeftAlone) {
  core_exec("INSERT INTO organizations (id, name, createdAt, updatedAt) VALUES ('other', 'Other', "
            "'2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z')");
  core_exec("INSERT INTO meta (key, value) VALUES ('catalog.state.zarvo:core/org/gone', 'deleted'), "
            "('catalog.state.zarvo:core/org/shelved', 'archived')");
  exec("INSERT INTO client (id, name, is_active, zg_org_id) VALUES ('c1', 'Linked', 1, 'other'), "
       "('c2', 'Dangling', 1, 'ghost'), ('c3', 'Deleted', 1, 'gone'), ('shelved', 'Archived', 1, NULL)");
  uplift_clients();
  EXPECT_EQ(core_text("SELECT group_concat(id, ';') FROM (SELECT id FROM organizations ORDER BY id)"), "c2;other");
  EXPECT_EQ(local_text("SELECT group_concat(id || '=' || ifnull(zg_org_id, '-'), ';') FROM "
                       "(SELECT * FROM client ORDER BY id)"),
            "c1=other;c2=c2;c3=gone;shelved=-");
}

TEST_F(UpliftTest, ARenameKeepsWhatOtherApplicationsWroteIntoTheCatalog) {
  exec("INSERT INTO client (id, name, is_active) VALUES ('acme', 'Acme', 1)");
  exec("INSERT INTO project (id, client_id, name, billable_default, is_active) VALUES ('site', 'acme', 'Site', 1, 1)");
  uplift_clients();
  uplift_projects();
  core_exec("UPDATE organizations SET domain = 'acme.example', vatId = 'DE123', address = 'Hauptstr. 1' "
            "WHERE id = 'acme'");
  core_exec("UPDATE engagements SET contactId = 'contact-7' WHERE id = 'site'");
  exec("UPDATE client SET name = 'Acme GmbH' WHERE id = 'acme'");
  exec("UPDATE project SET name = 'Website' WHERE id = 'site'");
  uplift_clients();
  uplift_projects();
  EXPECT_EQ(core_text("SELECT name || '|' || domain || '|' || vatId || '|' || address FROM organizations"),
            "Acme GmbH|acme.example|DE123|Hauptstr. 1");
  EXPECT_EQ(core_text("SELECT title || '|' || contactId FROM engagements"), "Website|contact-7");
}

TEST_F(UpliftTest, ProjectsBecomeEngagementsWithTheirEdgeAndEvent) {
  exec("INSERT INTO client (id, name, is_active, currency_code) VALUES ('ACME', 'Acme', 1, 'EUR'), "
       "('TAVO-INTERNAL', 'Intern', 1, NULL)");
  exec("INSERT INTO project (id, client_id, name, billable_default, is_active, hourly_rate) VALUES "
       "('Site', 'ACME', 'Site', 1, 1, 80.0), ('old', 'ACME', NULL, 1, 0, 0.0), "
       "('loose', NULL, 'Loose', 1, 1, 0.0), ('general', 'TAVO-INTERNAL', 'General', 0, 1, 0.0)");
  uplift_clients();
  uplift_projects();
  EXPECT_EQ(core_text("SELECT group_concat(id || '|' || title || '|' || ifnull(orgId, '-') || '|' || status || '|' || "
                      "ifnull(defaultHourlyRate, '-') || '|' || ifnull(currencyCode, '-'), ';') FROM "
                      "(SELECT * FROM engagements ORDER BY id)"),
            "loose|Loose|-|active|-|-;old|Projekt|acme|archived|-|EUR;site|Site|acme|active|80.0|EUR");
  EXPECT_EQ(core_text("SELECT group_concat(fromUrn || '>' || toUrn || '|' || type || '|' || createdBy || '|' || "
                      "ifnull(propsJSON, 'NULL') || '|' || length(id), ';') FROM (SELECT * FROM edges ORDER BY fromUrn)"),
            "zarvo:core/engagement/old>zarvo:core/org/acme|belongs_to|tavo|NULL|36;"
            "zarvo:core/engagement/site>zarvo:core/org/acme|belongs_to|tavo|NULL|36");
  EXPECT_EQ(core_text("SELECT app || '|' || payloadJSON FROM event_log WHERE type = 'engagement.updated' AND "
                      "urn = 'zarvo:core/engagement/site'"),
            "tavo|{}");
  EXPECT_EQ(local_text("SELECT group_concat(id || '=' || ifnull(zg_engagement_id, '-'), ';') FROM "
                       "(SELECT * FROM project ORDER BY id)"),
            "general=-;loose=loose;old=old;Site=site");
}

TEST_F(UpliftTest, OnlyComparedFieldsRepublishAnEngagement) {
  exec("INSERT INTO client (id, name, is_active, currency_code) VALUES ('acme', 'Acme', 1, 'EUR')");
  exec("INSERT INTO project (id, client_id, name, billable_default, is_active, hourly_rate) VALUES "
       "('site', 'acme', 'Site', 1, 1, 0.0)");
  uplift_clients();
  uplift_projects();
  const auto published = [&] { return events("engagement.updated", "zarvo:core/engagement/site"); };
  ASSERT_EQ(published(), 1);
  exec("UPDATE client SET currency_code = 'CHF' WHERE id = 'acme'");
  uplift_projects();
  EXPECT_EQ(published(), 1);
  exec("UPDATE project SET hourly_rate = 80.0 WHERE id = 'site'");
  uplift_projects();
  EXPECT_EQ(published(), 2);
  EXPECT_EQ(core_text("SELECT defaultHourlyRate || '|' || currencyCode FROM engagements"), "80.0|CHF");
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM edges"), 1);
}

TEST_F(UpliftTest, AnEngagementRetiredInTheCatalogIsSkipped) {
  core_exec("INSERT INTO meta (key, value) VALUES ('catalog.state.zarvo:core/engagement/site', 'archived')");
  exec("INSERT INTO project (id, client_id, name, billable_default, is_active) VALUES ('site', NULL, 'Site', 1, 1)");
  uplift_projects();
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM engagements"), 0);
  EXPECT_EQ(local_text("SELECT ifnull(zg_engagement_id, '-') FROM project"), "-");
}

TEST_F(UpliftTest, AnEmptyListOpensNoStore) {
  std::filesystem::remove(container() / "core.sqlite");
  sync::uplift_clients(*sync, {});
  sync::uplift_projects(*sync, {});
  EXPECT_FALSE(std::filesystem::exists(container() / "core.sqlite"));
}

}  // namespace
}  // namespace tavo_zarvo::testing
