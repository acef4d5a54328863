#include "tavo_zarvo/sync/dispatch.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sync_fixture.hpp"
#include "tavo_zarvo/sync/service.hpp"

namespace tavo_zarvo::testing {
namespace {

class DispatchTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    sync = sync::start(container(), local, pricing);
    auto opened = zarvo_graph::core_store::CoreStore::open(container());
    ASSERT_TRUE(opened);
    core.emplace(std::move(*opened));
    exec("INSERT INTO client (id, name, is_active, zg_org_id) VALUES ('acme', 'Acme', 1, 'acme')");
    exec("INSERT INTO project (id, client_id, name, billable_default, is_active, zg_engagement_id) VALUES "
         "('site', 'acme', 'Site', 1, 1, 'eng-site')");
  }
  void TearDown() override { sync::stop(*sync); }

  void dispatch(const std::string& type, const std::string& urn, const std::string& payload) {
    const zarvo_graph::EventRecord event{1, type, *zarvo_graph::SuiteUrn::parse(urn), payload,
                                         zarvo_graph::SuiteApp::Pelu, tavo_testing::utc(2025, 3, 4, 12, 0)};
    auto done = sync::dispatch_event(*sync, event, *core);
    ASSERT_TRUE(done) << done.error().message();
  }
  std::string entry(const std::string& id) {
    return local_text("SELECT ifnull(project_id, '-') || '|' || ifnull(client_id, '-') || '|' || billable FROM "
                      "time_entry WHERE id = '" + id + "'");
  }

  std::optional<zarvo_graph::core_store::CoreStore> core;
  std::shared_ptr<sync::SuiteSync> sync;
};

const std::string kCompleted =
    "{\"title\":\"Weekly\",\"start\":\"2025-03-04T10:00:00Z\",\"end\":\"2025-03-04T10:45:00Z\"}";

TEST_F(DispatchTest, ACompletedMeetingBooksOneEntryWithItsNodeEdgeAndEventHoweverOftenItComes) {
  dispatch("meeting.completed", "zarvo:pelu/meeting/m1", kCompleted);
  dispatch("meeting.completed", "zarvo:pelu/meeting/m1", kCompleted);
  EXPECT_EQ(local_text("SELECT group_concat(id || '|' || entry_description || '|' || duration, ';') FROM time_entry"),
            "pelu-m1|Weekly|45");
  EXPECT_EQ(core_text("SELECT group_concat(fromUrn || '>' || toUrn || '|' || type, ';') FROM edges"),
            "zarvo:tavo/timeentry/pelu-m1>zarvo:pelu/meeting/m1|tracked_as");
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM event_log WHERE type = 'timeentry.created'"), 1);
  auto db = zarvo_graph::sqlite::Connection::open(container() / "tavo.projection.sqlite");
  ASSERT_TRUE(db);
  auto title = db->query_text("SELECT title FROM nodes WHERE urn = 'zarvo:tavo/timeentry/pelu-m1'");
  ASSERT_TRUE(title && *title);
  EXPECT_EQ(**title, "Weekly");
}

TEST_F(DispatchTest, AnAssignedMeetingMovesItsEntryByTheEngagement) {
  dispatch("meeting.completed", "zarvo:pelu/meeting/m1", kCompleted);
  core_exec("INSERT INTO engagements (id, title, status, createdAt, updatedAt) VALUES ('eng-new', 'New', 'active', "
            "'2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000')");
  struct Step {
    std::string payload;
    std::string entry;
  };
  const std::vector<Step> steps = {
      {"{\"engagementId\":\"eng-site\"}", "site|acme|1"},
      {"{\"engagementId\":\"\"}", "site|acme|1"},
      {"{\"engagementId\":5}", "site|acme|1"},
      {"{}", "site|acme|1"},
      {"{\"engagementId\":null}", "-|-|1"},
      {"{\"engagementId\":\"eng-new\"}", "eng-new|-|1"},
  };
  for (const auto& step : steps) {
    dispatch("meeting.assigned", "zarvo:pelu/meeting/m1", step.payload);
    EXPECT_EQ(entry("pelu-m1"), step.entry) << step.payload;
  }
  EXPECT_EQ(core_text("SELECT group_concat(toUrn, ';') FROM edges WHERE type = 'for'"),
            "zarvo:core/engagement/eng-new");
}

TEST_F(DispatchTest, AnInvoicedMeetingEntryIsNotMoved) {
  dispatch("meeting.completed", "zarvo:pelu/meeting/m1", kCompleted);
  exec("UPDATE time_entry SET zg_invoice_ref = 'zarvo:ranvo/invoice/a' WHERE id = 'pelu-m1'");
  dispatch("meeting.assigned", "zarvo:pelu/meeting/m1", "{\"engagementId\":\"eng-site\"}");
  EXPECT_EQ(entry("pelu-m1"), "-|-|0");
}

TEST_F(DispatchTest, EventsOutsideTheirUrnsConditionPassAndACatalogChangeBringsTheOrganisation) {
  exec("INSERT INTO time_entry (id, start_time, end_time, duration, is_running) VALUES "
       "('e1', '2025-03-04 08:00:00', '2025-03-04 09:00:00', 60, 0)");
  dispatch("invoice.issued", "zarvo:pelu/invoice/x",
           "{\"invoiceURN\":\"zarvo:ranvo/invoice/x\",\"entryURNs\":[\"zarvo:tavo/timeentry/e1\"]}");
  dispatch("something.else", "zarvo:ranvo/invoice/x", "{}");
  EXPECT_EQ(local_text("SELECT ifnull(zg_invoice_ref, '-') FROM time_entry"), "-");
  core_exec("INSERT INTO organizations (id, name, createdAt, updatedAt) VALUES ('org-9', 'Neu', "
            "'2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000')");
  dispatch("catalog.changed", "zarvo:core/org/org-9", "{}");
  EXPECT_EQ(local_text("SELECT name || '|' || zg_org_id FROM client WHERE id = 'org-9'"), "Neu|org-9");
}

}  // namespace
}  // namespace tavo_zarvo::testing
