#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sync_fixture.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"
#include "tavo_testing/wait_until.hpp"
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
  // `count` finished entries of the project, ids "n1" and up.
  void add_entries(const std::string& project, int count) {
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
         ") INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
         "is_running) SELECT 'n' || i, 'acme', '" + project + "', 'Work ' || i, '2025-03-04 08:00:00.000', "
         "'2025-03-04 09:30:00.000', 90, 0 FROM n");
  }
  std::int64_t node_count() {
    auto db = zarvo_graph::sqlite::Connection::open(container() / "tavo.projection.sqlite");
    if (!db) return -1;
    auto count = db->query_int64("SELECT COUNT(*) FROM nodes WHERE type = 'timeentry'");
    return count && *count ? **count : -1;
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

TEST_F(TimeEntriesTest, AFirstCopyOfManyEntriesWritesEachNodeEdgeAndEventOnce) {
  add_entries("site", 1201);
  sync->sync_time_entries_to_projection();
  EXPECT_EQ(node_count(), 1201);
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM edges WHERE type = 'for' AND toUrn = 'zarvo:core/engagement/site'"), 1201);
  EXPECT_EQ(core_int("SELECT COUNT(DISTINCT urn) FROM event_log WHERE type = 'timeentry.created'"), 1201);
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM event_log"), 1201);
  EXPECT_TRUE(sync->incremental_ok());
  const auto nodes_before = nodes();
  sync->mark_full_repair();
  sync->sync_time_entries_to_projection();
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM event_log"), 1201);
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM edges"), 1201);
  EXPECT_EQ(nodes(), nodes_before);
}

// A node that refers to an engagement deleted suite-wide is refused: the entries written with
// it in one batch still land, and the refusal is logged for that entry.
TEST_F(TimeEntriesTest, ARefusedNodeInAFirstCopyLeavesTheOthersOfItsBatchWritten) {
  exec("INSERT INTO project (id, client_id, name, billable_default, is_active, hourly_rate, zg_engagement_id) "
       "VALUES ('gone', 'acme', 'Gone', 1, 1, 80.0, 'gone')");
  ASSERT_TRUE(zarvo_graph::core_store::CoreStore::open(container()));
  core_exec("INSERT INTO meta (key, value) VALUES ('catalog.state.zarvo:core/engagement/gone', 'deleted')");
  add_entries("site", 3);
  exec("UPDATE time_entry SET project_id = 'gone' WHERE id = 'n2'");
  tavo_core::log::Capture log;
  sync->sync_time_entries_to_projection();
  EXPECT_EQ(nodes(), "zarvo:tavo/timeentry/n1|Work 1;zarvo:tavo/timeentry/n3|Work 3");
  EXPECT_EQ(events(), "timeentry.created zarvo:tavo/timeentry/n1;timeentry.created zarvo:tavo/timeentry/n3");
  EXPECT_EQ(for_edges(), "zarvo:tavo/timeentry/n1>zarvo:core/engagement/site;"
                         "zarvo:tavo/timeentry/n3>zarvo:core/engagement/site");
  const auto records = log.records();
  EXPECT_EQ(std::count_if(records.begin(), records.end(),
                          [](const auto& r) {
                            return r.message.starts_with("Zarvo uplift: timeentry node upsert failed: ");
                          }),
            1);
}

// A shutdown during the first copy of a long history ends it at the next entry: nothing is
// written after the stop, and the next start copies the rest once.
TEST_F(TimeEntriesTest, AStopDuringAFirstCopyEndsItAndTheNextStartCopiesTheRest) {
  constexpr int kEntries = 20'000;
  add_entries("site", kEntries);
  std::thread copying([&] { sync->full_uplift(); });
  const bool started = tavo_testing::wait_until([&] { return node_count() > 0; }, std::chrono::seconds(60));
  sync::stop(*sync);
  const auto at_stop = node_count();
  const auto events_at_stop = core_int("SELECT COUNT(*) FROM event_log WHERE type = 'timeentry.created'");
  copying.join();
  ASSERT_TRUE(started);
  EXPECT_EQ(node_count(), at_stop);
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM event_log WHERE type = 'timeentry.created'"), events_at_stop);
  EXPECT_LT(at_stop, kEntries);
  EXPECT_FALSE(sync->incremental_ok());

  sync->resume();
  sync->full_uplift();
  EXPECT_EQ(node_count(), kEntries);
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM event_log WHERE type = 'timeentry.created'"), kEntries);
  EXPECT_EQ(core_int("SELECT COUNT(DISTINCT fromUrn) FROM edges WHERE type = 'for'"), kEntries);
  EXPECT_TRUE(sync->incremental_ok());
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
