#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync_fixture.hpp"
#include "tavo_core/time.hpp"
#include "tavo_zarvo/sync/service.hpp"

namespace tavo_zarvo::testing {
namespace {

using tavo_testing::utc;

class TimeEntriesTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    sync = sync::start(container(), local, pricing);
    exec("INSERT INTO client (id, name, is_active, zg_org_id) VALUES ('acme', 'Acme', 1, 'acme')");
    exec("INSERT INTO project (id, client_id, name, billable_default, is_active, hourly_rate, zg_engagement_id) "
         "VALUES ('site', 'acme', 'Site', 1, 1, 80.0, 'site')");
  }
  void TearDown() override { sync::stop(*sync); }

  void add_entry(const std::string& id, int hour, bool running = false) {
    const auto start = utc(2025, 3, 4, hour, 0);
    const std::string end = running ? "NULL" : "'" + tavo_core::format_db_timestamp(*start.plus_seconds(5400)) + "'";
    exec("INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
         "is_running) VALUES ('" + id + "', 'acme', 'site', 'Work', '" + tavo_core::format_db_timestamp(start) +
         "', " + end + ", 90, " + (running ? "1" : "0") + ")");
  }
  std::vector<tavo_core::TimeEntry> entries(std::initializer_list<const char*> ids) {
    std::vector<tavo_core::TimeEntry> out;
    for (const auto* id : ids) {
      auto entry = store().get_entry(id);
      EXPECT_TRUE(entry && *entry) << id;
      if (entry && *entry) out.push_back(**entry);
    }
    return out;
  }
  std::string nodes() {
    auto db = zarvo_graph::sqlite::Connection::open(container() / "tavo.projection.sqlite");
    EXPECT_TRUE(db);
    auto text = db->query_text("SELECT group_concat(urn || '|' || title, ';') FROM (SELECT * FROM nodes ORDER BY urn)");
    EXPECT_TRUE(text);
    return text && *text ? **text : "";
  }
  std::string events() {
    return core_text("SELECT group_concat(type || ' ' || urn, ';') FROM (SELECT * FROM event_log WHERE type LIKE "
                     "'timeentry.%' ORDER BY seq)");
  }
  std::string for_edges() {
    return core_text("SELECT group_concat(fromUrn || '>' || toUrn, ';') FROM (SELECT * FROM edges WHERE type = 'for' "
                     "ORDER BY fromUrn)");
  }

  std::shared_ptr<sync::SuiteSync> sync;
};

TEST_F(TimeEntriesTest, ANewEntryIsCreatedAChangedOneUpdatedAndAnUnchangedOneLeftAlone) {
  add_entry("e1", 8);
  sync->project_time_entries(entries({"e1"}), false);
  EXPECT_EQ(nodes(), "zarvo:tavo/timeentry/e1|Work");
  EXPECT_EQ(events(), "timeentry.created zarvo:tavo/timeentry/e1");
  EXPECT_EQ(for_edges(), "zarvo:tavo/timeentry/e1>zarvo:core/engagement/site");
  const auto counter = core_int("SELECT COUNT(*) FROM event_log");
  sync->project_time_entries(entries({"e1"}), false);
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM event_log"), counter);
  exec("UPDATE time_entry SET entry_description = 'Review' WHERE id = 'e1'");
  sync->project_time_entries(entries({"e1"}), false);
  EXPECT_EQ(nodes(), "zarvo:tavo/timeentry/e1|Review");
  EXPECT_EQ(events(), "timeentry.created zarvo:tavo/timeentry/e1;timeentry.updated zarvo:tavo/timeentry/e1");
}

TEST_F(TimeEntriesTest, ARemovedEntryIsNotWrittenAgainBeforeTheNextCycle) {
  add_entry("e1", 8);
  auto before_removal = entries({"e1"});
  sync->project_time_entries(before_removal, false);
  sync->remove_time_entry_nodes({"e1"});
  EXPECT_EQ(nodes(), "");
  EXPECT_EQ(for_edges(), "<null>");
  EXPECT_EQ(events(), "timeentry.created zarvo:tavo/timeentry/e1;timeentry.deleted zarvo:tavo/timeentry/e1");
  sync->project_time_entries(before_removal, false);
  EXPECT_EQ(nodes(), "");
  // A node known to be absent gets no second deletion event.
  sync->remove_time_entry_nodes({"e1", ""});
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM event_log WHERE type = 'timeentry.deleted'"), 1);
}

TEST_F(TimeEntriesTest, TheFullPassRemovesOrphansButKeepsNodesOfRunningEntries) {
  add_entry("gone", 7);
  add_entry("again", 6);
  add_entry("e1", 8);
  sync->project_time_entries(entries({"gone", "again", "e1"}), false);
  exec("DELETE FROM time_entry WHERE id = 'gone'");
  exec("UPDATE time_entry SET is_running = 1, end_time = NULL WHERE id = 'again'");
  sync->sync_time_entries_to_projection();
  EXPECT_EQ(nodes(), "zarvo:tavo/timeentry/again|Work;zarvo:tavo/timeentry/e1|Work");
}

TEST_F(TimeEntriesTest, WithoutFinishedEntriesTheFullPassRemovesNoNode) {
  add_entry("e1", 8);
  sync->project_time_entries(entries({"e1"}), false);
  exec("DELETE FROM time_entry");
  sync->sync_time_entries_to_projection();
  EXPECT_EQ(nodes(), "zarvo:tavo/timeentry/e1|Work");
}

TEST_F(TimeEntriesTest, TheRepairPassRealignsEdgesOfUnchangedNodesAndThenAllowsIncrementalCycles) {
  add_entry("e1", 8);
  sync->project_time_entries(entries({"e1"}), false);
  core_exec("DELETE FROM edges WHERE type = 'for'");
  sync->project_time_entries(entries({"e1"}), false);
  EXPECT_EQ(for_edges(), "<null>");  // outside repair mode an unchanged node costs one read
  ASSERT_FALSE(sync->incremental_ok());
  sync->sync_time_entries_to_projection();
  EXPECT_EQ(for_edges(), "zarvo:tavo/timeentry/e1>zarvo:core/engagement/site");
  EXPECT_TRUE(sync->incremental_ok());
}

TEST_F(TimeEntriesTest, AFullPassOverUnchangedEntriesWritesNothingAndRealignsOnlyWrongEdges) {
  // Ids in upper case, as the application makes them: the suite hands their URNs back lower-cased.
  add_entry("E-UP", 8);
  add_entry("e2", 10);
  add_entry("e3", 12);
  sync->sync_time_entries_to_projection();
  ASSERT_TRUE(sync->incremental_ok());
  const auto events_before = core_int("SELECT COUNT(*) FROM event_log");
  const auto nodes_before = nodes();
  // e2 lost its edge, e3 leads to a second engagement as well; E-UP is as it was.
  core_exec("DELETE FROM edges WHERE type = 'for' AND fromUrn = 'zarvo:tavo/timeentry/e2'");
  core_exec("INSERT INTO edges (id, fromUrn, toUrn, type, createdBy, createdAt) VALUES ('stray', "
            "'zarvo:tavo/timeentry/e3', 'zarvo:core/engagement/other', 'for', 'tavo', '2025-03-04 08:00:00.000')");
  const auto up_edge = core_text("SELECT id FROM edges WHERE type = 'for' AND lower(fromUrn) = 'zarvo:tavo/timeentry/e-up'");
  sync->mark_full_repair();
  ASSERT_FALSE(sync->incremental_ok());
  sync->sync_time_entries_to_projection();
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM event_log"), events_before);
  EXPECT_EQ(nodes(), nodes_before);
  EXPECT_EQ(for_edges(),
            "zarvo:tavo/timeentry/E-UP>zarvo:core/engagement/site;zarvo:tavo/timeentry/e2>zarvo:core/engagement/site;"
            "zarvo:tavo/timeentry/e3>zarvo:core/engagement/site");
  EXPECT_EQ(core_text("SELECT id FROM edges WHERE type = 'for' AND lower(fromUrn) = 'zarvo:tavo/timeentry/e-up'"),
            up_edge);
  EXPECT_TRUE(sync->incremental_ok());
}

TEST_F(TimeEntriesTest, WithoutTheCoreStoreNodesAreWrittenWithoutEventsAndARepairFollows) {
  add_entry("e1", 8);
  sync->run_uplift_cycle();
  ASSERT_TRUE(sync->incremental_ok());
  std::filesystem::remove(container() / "core.sqlite");
  std::filesystem::create_directory(container() / "core.sqlite");
  exec("UPDATE time_entry SET entry_description = 'Offline' WHERE id = 'e1'");
  sync->project_time_entries(entries({"e1"}), false);
  EXPECT_EQ(nodes(), "zarvo:tavo/timeentry/e1|Offline");
  EXPECT_FALSE(sync->incremental_ok());
}

TEST_F(TimeEntriesTest, AnIncrementalCyclePublishesTheChangedFinishedEntryOnly) {
  add_entry("e1", 8);
  add_entry("e2", 9);
  sync->run_uplift_cycle();
  ASSERT_TRUE(sync->incremental_ok());
  add_entry("e3", 10);
  add_entry("live", 11, true);
  exec("UPDATE time_entry SET entry_description = 'Changed' WHERE id = 'e2'");
  sync::ChangeBatch batch;
  batch.entry_ids = {"e3", "live"};
  sync->enqueue_changes(batch);
  sync->run_uplift_cycle();
  EXPECT_EQ(nodes(), "zarvo:tavo/timeentry/e1|Work;zarvo:tavo/timeentry/e2|Work;zarvo:tavo/timeentry/e3|Work");
}

TEST_F(TimeEntriesTest, AMovedEntryPointsItsForEdgeAtTheNewEngagementAndTellsTheSuite) {
  add_entry("e1", 8);
  sync->project_time_entries(entries({"e1"}), false);
  sync->align_for_edges("e1", std::string("other"));
  EXPECT_EQ(for_edges(), "zarvo:tavo/timeentry/e1>zarvo:core/engagement/other");
  sync->align_for_edges("e1", std::nullopt);
  EXPECT_EQ(for_edges(), "<null>");
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM event_log WHERE type = 'timeentry.assigned' AND "
                     "urn = 'zarvo:tavo/timeentry/e1'"),
            2);
  std::filesystem::remove(container() / "core.sqlite");
  std::filesystem::create_directory(container() / "core.sqlite");
  sync->align_for_edges("e1", std::string("site"));  // nothing at all without the core store
}

}  // namespace
}  // namespace tavo_zarvo::testing
