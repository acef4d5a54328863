#include <gtest/gtest.h>

#include <regex>

#include "test_support.hpp"
#include "zarvo_graph/catalog.hpp"
#include "zarvo_graph/core_store/core_store.hpp"

namespace zarvo_graph::core_store {
namespace {

using namespace std::chrono_literals;
using zarvo_graph::testing::LockHolderProcess;
using zarvo_graph::testing::TempDir;

SuiteUrn urn(const char* text) { return *SuiteUrn::parse(text); }

class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = CoreStore::open(tmp.path());
    ASSERT_TRUE(opened) << opened.error().message();
    store.emplace(std::move(opened).value());
  }
  // Another connection, as a sibling application would write.
  void sql(const std::string& text) {
    auto db = sqlite::Connection::open(tmp.path() / "core.sqlite");
    ASSERT_TRUE(db->exec(text)) << text;
  }
  std::vector<std::int64_t> seqs(std::int64_t after, std::int64_t limit) {
    auto events = store->events_after(after, limit);
    EXPECT_TRUE(events) << events.error().message();
    std::vector<std::int64_t> out;
    if (events)
      for (const auto& e : events->events) out.push_back(e.seq);
    return out;
  }
  void append_three() {
    for (const char* type : {"timeentry.created", "timeentry.updated", "timeentry.deleted"})
      ASSERT_TRUE(store->append_event(type, urn("zarvo:tavo/timeentry/E1"), "{}", SuiteApp::Tavo));
  }

  TempDir tmp;
  std::optional<CoreStore> store;
};

TEST_F(EventLogTest, AppendsAndReadsEventsAfterACursor) {
  append_three();
  auto events = store->events_after(0, 2);
  ASSERT_TRUE(events);
  ASSERT_EQ(events->events.size(), 2u);
  EXPECT_EQ(events->last_seq, 2);
  const EventRecord& first = events->events[0];
  EXPECT_EQ(first.seq, 1);
  EXPECT_EQ(first.type, "timeentry.created");
  EXPECT_EQ(first.urn, urn("zarvo:tavo/timeentry/e1"));
  EXPECT_EQ(first.payload, "{}");
  EXPECT_EQ(first.app, SuiteApp::Tavo);
  EXPECT_EQ(seqs(1, -1), (std::vector<std::int64_t>{2, 3}));
  EXPECT_TRUE(seqs(0, 0).empty());

  auto db = sqlite::Connection::open(tmp.path() / "core.sqlite");
  const std::string ts = **db->query_text("SELECT ts FROM event_log WHERE seq = 1");
  EXPECT_TRUE(std::regex_match(ts, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})"))) << ts;
  EXPECT_EQ(**db->query_text("SELECT urn || ' ' || app FROM event_log WHERE seq = 1"), "zarvo:tavo/timeentry/e1 tavo");
}

TEST_F(EventLogTest, ACursorBelowMinSeqIsAGap) {
  auto gap = store->events_after(-1, 10);
  ASSERT_FALSE(gap);
  EXPECT_EQ(gap.error().message(), "event log gap: requested sequence precedes minSeq 0");

  sql("UPDATE meta SET value = '10' WHERE key = 'minSeq'");
  EXPECT_EQ(store->events_after(9, 10).error().min_seq(), 10);
  EXPECT_TRUE(store->events_after(10, 10));

  for (const char* update : {"UPDATE meta SET value = 'abc' WHERE key = 'minSeq'", "DELETE FROM meta WHERE key = 'minSeq'"}) {
    sql(update);
    EXPECT_TRUE(store->events_after(0, 10)) << update;
    EXPECT_FALSE(store->events_after(-1, 10)) << update;
  }
}

TEST_F(EventLogTest, RowsOfUnknownAppsOrBadUrnsAreSkippedButCountedAndTheReadGoesOnAfterThem) {
  append_three();
  sql("INSERT INTO event_log (type, urn, app, ts) VALUES ('x', 'zarvo:tavo/timeentry/e9', 'foo', '2026-01-01 00:00:00.000')");
  sql("INSERT INTO event_log (type, urn, app, ts) VALUES ('x', 'zarvo:tavo/timeentry', 'tavo', '2026-01-01 00:00:00.000')");
  ASSERT_TRUE(store->append_event("engagement.updated", urn("zarvo:core/engagement/g"), "{}", SuiteApp::Tavo));
  EXPECT_EQ(seqs(3, 2), std::vector<std::int64_t>{});
  EXPECT_EQ(seqs(3, 3), std::vector<std::int64_t>{6});

  // A batch made only of skipped rows still moves the cursor, so a reader gets past them.
  auto skipped = store->events_after(3, 2);
  ASSERT_TRUE(skipped);
  EXPECT_TRUE(skipped->events.empty());
  EXPECT_EQ(skipped->last_seq, 5);
  EXPECT_EQ(seqs(skipped->last_seq, 2), std::vector<std::int64_t>{6});
  auto past_the_end = store->events_after(6, 2);
  ASSERT_TRUE(past_the_end);
  EXPECT_EQ(past_the_end->last_seq, 6);

  std::vector<std::int64_t> read;
  for (std::int64_t cursor = 0;;) {
    auto batch = store->events_after(cursor, 1);
    ASSERT_TRUE(batch);
    if (batch->last_seq == cursor) break;
    for (const auto& e : batch->events) read.push_back(e.seq);
    cursor = batch->last_seq;
  }
  EXPECT_EQ(read, (std::vector<std::int64_t>{1, 2, 3, 6}));

  sql("INSERT INTO event_log (type, urn, app, ts) VALUES ('x', 'zarvo:tavo/timeentry/e9', 'tavo', 'not a date')");
  auto bad = store->events_after(6, -1);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "database error: column ts is not a date");
}

TEST_F(EventLogTest, AnotherProcessHoldingCoreLockMakesTheAppendTimeOut) {
  LockHolderProcess holder(tmp.path() / "core.oslock", 60s);
  auto result = store->insert_event(200ms, NewEvent{"timeentry.created", urn("zarvo:tavo/timeentry/a"), "{}",
                                                    SuiteApp::Tavo, "2025-03-01 08:15:00.250"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "lock timeout: core.oslock");
  EXPECT_TRUE(seqs(0, -1).empty());
}

TEST_F(EventLogTest, EdgesToItemsDeletedSuiteWideAreRefused) {
  const auto entry = urn("zarvo:tavo/timeentry/e1");
  const auto deleted = urn("zarvo:core/engagement/gone");
  const auto archived = urn("zarvo:core/engagement/old");
  sql("INSERT INTO meta VALUES ('catalog.state.zarvo:core/engagement/gone', 'deleted')");
  sql("INSERT INTO meta VALUES ('catalog.state.zarvo:core/engagement/old', 'archived')");
  sql("INSERT INTO meta VALUES ('catalog.state.zarvo:core/engagement/odd', 'Deleted')");
  const auto now = tavo_core::Instant::now();

  auto refused = store->upsert_edge(1s, NewEdge{"e1", entry, deleted, EdgeType::For, std::nullopt, SuiteApp::Tavo, now});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "store unavailable: Der Kunde oder das Projekt wurde suiteweit gelöscht. Bitte die Ansicht aktualisieren.");
  auto odd = store->upsert_edge(1s, NewEdge{"e2", urn("zarvo:core/engagement/odd"), entry, EdgeType::For, std::nullopt,
                                            SuiteApp::Tavo, now});
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().text(), "Ungültiger Katalogstatus.");
  ASSERT_TRUE(store->upsert_edge(1s, NewEdge{"e3", entry, archived, EdgeType::For, "{}", SuiteApp::Tavo, now}));

  auto db = sqlite::Connection::open(tmp.path() / "core.sqlite");
  EXPECT_EQ(**db->query_text("SELECT group_concat(id || ' ' || fromUrn || ' ' || toUrn || ' ' || type || ' ' || createdBy) FROM edges"),
            "e3 zarvo:tavo/timeentry/e1 zarvo:core/engagement/old for tavo");
  ASSERT_TRUE(store->delete_edge(1s, entry, archived, EdgeType::For));
  ASSERT_TRUE(store->delete_edge(1s, entry, archived, EdgeType::For));
  EXPECT_EQ(**db->query_int64("SELECT count(*) FROM edges"), 0);

  EXPECT_EQ(*catalog::catalog_state(*db, archived), catalog::CatalogItemState::Archived);
  EXPECT_EQ(*catalog::catalog_state(*db, deleted), catalog::CatalogItemState::Deleted);
  EXPECT_EQ(*catalog::catalog_state(*db, entry), catalog::CatalogItemState::Active);
}

}  // namespace
}  // namespace zarvo_graph::core_store

namespace zarvo_graph::core_store {
namespace {

TEST_F(EventLogTest, QueuedRunsStartPendingOrPendingApp) {
  sql("INSERT INTO action_registry VALUES ('vux.knockContact', 'vux', 'Knock', '{}', '{}', '2026-01-01 00:00:00.000')");
  sql("INSERT INTO action_registry VALUES ('tavo.startTimer', 'tavo', 'Start', '{}', '{}', '2026-01-01 00:00:00.000')");
  const char* ts = "2026-01-02 03:04:05.678";
  ASSERT_TRUE(store->queue_action(1s, "R1", "vux.knockContact", "{\"a\":1}", ts));
  ASSERT_TRUE(store->queue_action(1s, "R2", "tavo.startTimer", "{}", ts));
  ASSERT_TRUE(store->queue_action(1s, "R3", "nobody.knows", "{}", ts));
  auto duplicate = store->queue_action(1s, "R1", "tavo.startTimer", "{}", ts);
  ASSERT_FALSE(duplicate);
  EXPECT_TRUE(duplicate.error().sqlite_error()->is_constraint());

  auto db = sqlite::Connection::open(tmp.path() / "core.sqlite");
  EXPECT_EQ(**db->query_text("SELECT group_concat(id || ' ' || state || ' ' || paramsJSON || ' ' || (createdAt = updatedAt), ';') "
                             "FROM (SELECT * FROM action_queue ORDER BY id)"),
            "R1 pending-app {\"a\":1} 1;R2 pending {} 1;R3 pending {} 1");
}

}  // namespace
}  // namespace zarvo_graph::core_store
