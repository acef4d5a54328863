#include <gtest/gtest.h>

#include <string>

#include "sync_fixture.hpp"
#include "tavo_zarvo/sync/reconcile.hpp"
#include "tavo_zarvo/sync/service.hpp"
#include "zarvo_graph/projection.hpp"

namespace tavo_zarvo::testing {
namespace {

class GraphReconcileTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    sync = sync::start(container(), local, pricing);
    ASSERT_TRUE(zarvo_graph::projection::ProjectionStore::open(container(), zarvo_graph::SuiteApp::Pelu));
  }
  void TearDown() override { sync::stop(*sync); }

  void add_org(const std::string& id, const std::string& name) {
    core_exec("INSERT INTO organizations (id, name, createdAt, updatedAt) VALUES ('" + id + "', '" + name +
              "', '2025-01-01 00:00:00.000', '2025-03-01 00:00:00.000')");
  }
  void add_engagement(const std::string& id, const std::string& title, const std::string& org, const std::string& rate,
                      const std::string& status = "active") {
    core_exec("INSERT INTO engagements (id, title, orgId, status, defaultHourlyRate, createdAt, updatedAt) VALUES ('" +
              id + "', '" + title + "', " + org + ", '" + status + "', " + rate +
              ", '2025-01-01 00:00:00.000', '2025-03-01 00:00:00.000')");
  }
  std::string projects() {
    return local_text("SELECT group_concat(id || '|' || ifnull(name, '-') || '|' || is_active || '|' || hourly_rate || "
                      "'|' || billable_default || '|' || ifnull(client_id, '-') || '|' || ifnull(zg_engagement_id, '-'), "
                      "';') FROM (SELECT * FROM project ORDER BY id)");
  }
  std::string clients() {
    return local_text("SELECT group_concat(id || '|' || ifnull(name, '-') || '|' || is_active || '|' || "
                      "ifnull(zg_org_id, '-'), ';') FROM (SELECT * FROM client ORDER BY id)");
  }

  std::shared_ptr<sync::SuiteSync> sync;
};

TEST_F(GraphReconcileTest, EngagementsOfOtherApplicationsBecomeProjectsWithTheirClients) {
  add_org("org-1", "Beta GmbH");
  add_engagement("eng-1", "Relaunch", "'org-1'", "95.0");
  add_engagement("eng-old", "Old", "NULL", "-5.0", "archived");
  add_engagement("eng-inf", "Infinite", "NULL", "9e999");
  sync::reconcile_from_graph(*sync);
  EXPECT_EQ(projects(), "eng-1|Relaunch|1|95.0|1|org-1|eng-1;eng-inf|Infinite|1|0.0|1|-|eng-inf;"
                        "eng-old|Old|0|0.0|1|-|eng-old");
  EXPECT_EQ(clients(), "org-1|Beta GmbH|1|org-1");
  sync::reconcile_from_graph(*sync);
  EXPECT_EQ(local_text("SELECT COUNT(*) FROM project") + local_text("SELECT COUNT(*) FROM client"), "31");
}

TEST_F(GraphReconcileTest, AProjectWithTheEngagementsIdIsLinkedAndOneLinkedElsewhereIsLeftAlone) {
  exec("INSERT INTO project (id, client_id, name, billable_default, is_active, hourly_rate, zg_engagement_id) VALUES "
       "('ENG-2', NULL, 'Mine', 1, 0, 10.0, NULL), ('eng-3', NULL, 'Other', 1, 1, 10.0, 'elsewhere')");
  add_engagement("eng-2", "Theirs", "NULL", "50.0");
  add_engagement("eng-3", "Clash", "NULL", "50.0");
  ASSERT_TRUE(sync::materialize_engagement(*sync, "eng-2"));
  EXPECT_FALSE(sync::materialize_engagement(*sync, "eng-3"));
  EXPECT_EQ(projects(), "ENG-2|Theirs|1|50.0|1|-|eng-2;eng-3|Other|1|10.0|1|-|elsewhere");
}

TEST_F(GraphReconcileTest, AnArchivedOrganisationDeactivatesItsClientAndNeverReactivatesIt) {
  add_org("org-1", "Beta");
  add_engagement("eng-1", "Relaunch", "'org-1'", "NULL");
  core_exec("INSERT INTO meta (key, value) VALUES ('catalog.state.zarvo:core/org/org-1', 'archived')");
  ASSERT_TRUE(sync::materialize_engagement(*sync, "eng-1"));
  EXPECT_EQ(clients(), "org-1|Beta|0|org-1");
  core_exec("DELETE FROM meta WHERE key LIKE 'catalog.state.%'");
  ASSERT_TRUE(sync::materialize_engagement(*sync, "eng-1"));
  EXPECT_EQ(clients(), "org-1|Beta|0|org-1");
}

TEST_F(GraphReconcileTest, MeetingEntriesMoveToTheirMeetingsProjectUnlessInvoicedOrUnnamed) {
  exec("INSERT INTO client (id, name, is_active, zg_org_id) VALUES ('acme', 'Acme', 1, 'acme')");
  exec("INSERT INTO project (id, client_id, name, billable_default, is_active, zg_engagement_id) VALUES "
       "('site', 'acme', 'Site', 1, 1, 'eng-site')");
  add_engagement("eng-site", "Site", "NULL", "NULL");
  for (const auto* id : {"m1", "m2", "m3", "m4"}) {
    exec(std::string("INSERT INTO time_entry (id, start_time, end_time, duration, is_running, billable) VALUES ('pelu-") +
         id + "', '2025-03-04 08:00:00', '2025-03-04 09:00:00', 60, 0, 0)");
  }
  exec("UPDATE time_entry SET zg_invoice_ref = 'zarvo:ranvo/invoice/a' WHERE id = 'pelu-m2'");
  add_meeting("m1", "{\"engagementId\":\"eng-site\"}");
  add_meeting("m2", "{\"engagementId\":\"eng-site\"}");
  add_meeting("m3", "{\"engagementId\":\"\"}");
  add_meeting("m4", "{\"engagementId\":5}");
  sync::reconcile_from_graph(*sync);
  EXPECT_EQ(local_text("SELECT group_concat(id || '|' || ifnull(project_id, '-') || '|' || ifnull(client_id, '-') || "
                       "'|' || billable, ';') FROM (SELECT * FROM time_entry ORDER BY id)"),
            "pelu-m1|site|acme|1;pelu-m2|-|-|0;pelu-m3|-|-|0;pelu-m4|-|-|0");
}

}  // namespace
}  // namespace tavo_zarvo::testing
