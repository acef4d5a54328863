#include "tavo_zarvo/sync/catalog.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sync_fixture.hpp"
#include "tavo_core/time.hpp"
#include "tavo_zarvo/sync/service.hpp"

namespace tavo_zarvo::testing {
namespace {

using zarvo_graph::catalog::CatalogItemState;

class CatalogTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    sync = sync::start(container(), local, pricing);
  }
  void TearDown() override { sync::stop(*sync); }

  void set_state(const std::string& urn, const std::string& state) {
    core_exec("INSERT OR REPLACE INTO meta (key, value) VALUES ('catalog.state." + urn + "', '" + state + "')");
  }
  void add_org(const std::string& id, const std::string& name, const std::string& updated = "2025-03-01 10:00:00.000",
               const std::string& color = "NULL") {
    core_exec("INSERT INTO organizations (id, name, color, createdAt, updatedAt) VALUES ('" + id + "', '" + name +
              "', " + color + ", '2025-01-01 00:00:00.000', '" + updated + "')");
  }
  std::string clients() {
    return local_text("SELECT group_concat(id || '|' || ifnull(name, '-') || '|' || is_active || '|' || "
                      "ifnull(zg_org_id, '-'), ';') FROM (SELECT * FROM client ORDER BY id)");
  }
  void sweep_ok() {
    auto swept = sync::catalog::reconcile_catalog(*sync);
    ASSERT_TRUE(swept) << swept.error();
  }

  std::shared_ptr<sync::SuiteSync> sync;
};

TEST_F(CatalogTest, AnArchivedOrganisationDeactivatesItsClientAndUnarchivingLeavesItSo) {
  exec("INSERT INTO client (id, name, is_active, zg_org_id) VALUES ('acme', 'Acme', 1, 'acme'), "
       "('idle', 'Idle', 0, 'idle')");
  set_state("zarvo:core/org/acme", "archived");
  set_state("zarvo:core/org/idle", "archived");
  sweep_ok();
  EXPECT_EQ(clients(), "acme|Acme|0|acme;idle|Idle|0|idle");
  core_exec("DELETE FROM meta WHERE key LIKE 'catalog.state.%'");
  add_org("acme", "Acme");
  sweep_ok();
  sync::catalog::reconcile_customer(*sync, "acme");
  EXPECT_EQ(clients(), "acme|Acme|0|acme;idle|Idle|0|idle");
}

TEST_F(CatalogTest, ADeletedItemWhoseRowIsInUseIsDeactivatedAndTheRestOfTheSweepApplies) {
  exec("INSERT INTO client (id, name, is_active, zg_org_id) VALUES ('busy', 'Busy', 1, 'busy'), "
       "('bare', 'Bare', 1, 'bare'), ('kept', 'Kept', 1, 'kept')");
  exec("INSERT INTO project (id, client_id, name, billable_default, is_active, zg_engagement_id) VALUES "
       "('work', 'busy', 'Work', 1, 1, 'work'), ('spare', 'kept', 'Spare', 1, 1, 'spare')");
  exec("INSERT INTO time_entry (id, client_id, project_id, start_time, end_time, duration, is_running) VALUES "
       "('e1', 'busy', 'work', '2025-03-04 08:00:00', '2025-03-04 09:00:00', 60, 0)");
  set_state("zarvo:core/org/busy", "deleted");
  set_state("zarvo:core/engagement/work", "deleted");
  set_state("zarvo:core/org/bare", "deleted");
  set_state("zarvo:core/engagement/spare", "deleted");
  sweep_ok();
  EXPECT_EQ(clients(), "busy|Busy|0|busy;kept|Kept|1|kept");
  EXPECT_EQ(local_text("SELECT group_concat(id || '|' || is_active, ';') FROM project"), "work|0");
  // The cycle goes on to publish after the sweep.
  exec("UPDATE client SET name = 'Kept 2' WHERE id = 'kept'");
  sync->run_uplift_cycle();
  EXPECT_EQ(core_text("SELECT name FROM organizations WHERE id = 'kept'"), "Kept 2");
}

TEST_F(CatalogTest, AnItemLinkedToTwoRowsFailsAloneWithTheLinkRulesText) {
  exec("INSERT INTO client (id, name, is_active, zg_org_id) VALUES ('one', 'One', 1, 'twin'), "
       "('two', 'Two', 1, 'TWIN'), ('solo', 'Solo', 1, 'solo')");
  set_state("zarvo:core/org/twin", "archived");
  set_state("zarvo:core/org/solo", "archived");
  sweep_ok();
  EXPECT_EQ(clients(), "one|One|1|twin;solo|Solo|0|solo;two|Two|1|TWIN");
  auto clients_now = store().list_clients();
  ASSERT_TRUE(clients_now);
  auto linked = sync::catalog::unique_linked_client(*clients_now, "twin");
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), "Multiple local rows refer to the same catalog item");
  auto retired = sync::catalog::retire_client_organization(*sync, "one");
  ASSERT_FALSE(retired);
  EXPECT_EQ(retired.error(), "Multiple local rows refer to the same catalog item");
}

TEST_F(CatalogTest, AnOrganisationBecomesOrLinksAClient) {
  add_org("neu", "Neu GmbH", "2025-03-01 10:00:00.000", "'#00ff00'");
  add_org("Old", "Old Name", "2025-03-01 10:00:00.000", "'#0000ff'");
  add_org("later", "Org Name");
  add_org("taken", "Taken");
  exec("INSERT INTO client (id, name, is_active, zg_org_id, updated_at) VALUES "
       "('OLD', 'Local', 1, NULL, '2025-02-01 00:00:00'), ('later', 'Mine', 1, 'later', '2025-03-02 00:00:00'), "
       "('taken', 'Other', 1, 'elsewhere', NULL)");
  for (const auto* id : {"neu", "Old", "later", "taken"}) sync::catalog::reconcile_customer(*sync, id);
  EXPECT_EQ(clients(), "later|Mine|1|later;neu|Neu GmbH|1|neu;OLD|Old Name|1|Old;taken|Other|1|elsewhere");
  EXPECT_EQ(local_text("SELECT color || '|' || hourly_rate || '|' || ifnull(currency_code, '-') FROM client WHERE "
                       "id = 'neu'"),
            "#00ff00|0.0|-");
  EXPECT_FALSE(sync->incremental_ok());  // the refused one asked for a repair
}

TEST_F(CatalogTest, RetiringDeletesABareClientAndArchivesOneTheSuiteStillUses) {
  exec("INSERT INTO client (id, name, is_active) VALUES ('bare', 'Bare', 1), ('used', 'Used', 1)");
  exec("INSERT INTO project (id, client_id, name, billable_default, is_active) VALUES ('site', 'used', 'Site', 1, 1)");
  // Its node refers to the engagement, which refers to the organisation.
  exec("INSERT INTO time_entry (id, client_id, project_id, start_time, end_time, duration, is_running) VALUES "
       "('e1', 'used', 'site', '2025-03-04 08:00:00', '2025-03-04 09:00:00', 60, 0)");
  auto deleted = sync::catalog::retire_client_organization(*sync, "bare");
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(*deleted, CatalogItemState::Deleted);
  auto archived = sync::catalog::retire_client_organization(*sync, "used");
  ASSERT_TRUE(archived) << archived.error();
  EXPECT_EQ(*archived, CatalogItemState::Archived);
  EXPECT_EQ(clients(), "used|Used|0|used");
  EXPECT_EQ(local_text("SELECT is_active FROM project"), "0");
  auto missing = sync::catalog::retire_client_organization(*sync, "nobody");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Kunde nicht gefunden.");
}

TEST_F(CatalogTest, TheLinkRuleFindsALinkedRowBeforeARowByItsOwnId) {
  tavo_core::Project own;
  own.id = "Site";
  tavo_core::Project linked;
  linked.id = "copy";
  linked.zg_engagement_id = "SITE";
  auto found = sync::catalog::unique_linked_project({own, linked}, "site");
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->id, "copy");
  auto by_id = sync::catalog::unique_linked_project({own}, "site");
  ASSERT_TRUE(by_id && *by_id);
  EXPECT_EQ((*by_id)->id, "Site");
  auto missing = sync::catalog::retire_project_engagement(*sync, "gone");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Projekt nicht gefunden.");
}

}  // namespace
}  // namespace tavo_zarvo::testing
