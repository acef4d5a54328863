#include "zarvo_graph/event_consumer/event_consumer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tavo_core/log.hpp"
#include "test_support.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/core_store/core_store.hpp"

namespace zarvo_graph::event_consumer {
namespace {

class EventConsumerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = core_store::CoreStore::open(dir.path());
    ASSERT_TRUE(opened) << opened.error().message();
    core.emplace(std::move(*opened));
  }
  void append(int count) {
    for (int n = 0; n < count; ++n) {
      ASSERT_TRUE(core->append_event("catalog.changed", *SuiteUrn::parse("zarvo:core/org/o" + std::to_string(n)), "{}",
                                     SuiteApp::Core));
    }
  }
  EventConsumer consumer() { return EventConsumer(EventCursor("tavo", core_store::cursors_dir(dir.path()))); }

  testing::TempDir dir;
  std::optional<core_store::CoreStore> core;
  std::vector<std::int64_t> seen;
  int gaps = 0;
  EventHandler record = [this](const EventRecord& e) -> tavo_core::Result<void, EventFailure> {
    seen.push_back(e.seq);
    return tavo_core::ok;
  };
  GapHandler count_gap = [this] { ++gaps; };
};

TEST_F(EventConsumerTest, AFullBatchIsFollowedByTheNextReadAndTheCursorKeepsEachEvent) {
  append(501);
  auto drainer = consumer();
  drainer.drain(*core, record, count_gap);
  ASSERT_EQ(seen.size(), 501u);
  EXPECT_EQ(drainer.cursor().load(), seen.back());
  append(1);
  drainer.drain(*core, record, count_gap);
  EXPECT_EQ(seen.size(), 502u);
  EXPECT_EQ(gaps, 0);
}

TEST_F(EventConsumerTest, AFailedEventIsReadFirstAgainAndHoldsBackTheOnesBehindIt) {
  append(3);
  bool fail = true;
  EventHandler flaky = [&](const EventRecord& e) -> tavo_core::Result<void, EventFailure> {
    if (e.seq == 2 && fail) return tavo_core::err(EventFailure{"database is locked", false});
    seen.push_back(e.seq);
    return tavo_core::ok;
  };
  auto drainer = consumer();
  {
    tavo_core::log::Capture log;
    drainer.drain(*core, flaky, count_gap);
    const auto records = log.records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const auto& r) {
      return r.level == tavo_core::log::Level::error &&
             r.message == "event handler panicked; the failed event is retried with the next drain (consumer tavo, "
                          "last seen 1)";
    }));
  }
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1}));
  EXPECT_EQ(drainer.cursor().load(), 1);
  // On demand the drain stops at the failed event and counts the ones it handled before it.
  append(1);
  ASSERT_TRUE(drainer.cursor().store(0));
  seen.clear();
  auto stopped = drainer.drain_counted(*core, flaky, count_gap);
  EXPECT_EQ(stopped.failure, "database is locked");
  EXPECT_EQ(stopped.handled, 1u);
  fail = false;
  auto counted = drainer.drain_counted(*core, flaky, count_gap);
  ASSERT_FALSE(counted.failure) << *counted.failure;
  EXPECT_EQ(counted.handled, 3u);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4}));
}

TEST_F(EventConsumerTest, ARefusedEventIsPassedAndTheEventsBehindItAreHandled) {
  append(3);
  EventHandler refusing = [&](const EventRecord& e) -> tavo_core::Result<void, EventFailure> {
    if (e.seq == 1) return tavo_core::err(EventFailure{"Multiple local rows refer to the same catalog item", true});
    seen.push_back(e.seq);
    return tavo_core::ok;
  };
  auto drainer = consumer();
  auto counted = drainer.drain_counted(*core, refusing, count_gap);
  ASSERT_FALSE(counted.failure);
  EXPECT_EQ(counted.handled, 3u);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{2, 3}));
}

TEST_F(EventConsumerTest, AGapCallsTheGapHandlerOnceInBothDrainsAndGoesOnFromTheOldestKeptEvent) {
  append(6);
  {
    // Another application pruned the log.
    auto lock = core->lock_connection();
    ASSERT_TRUE(lock);
    ASSERT_TRUE(lock->connection().exec("DELETE FROM event_log WHERE seq < 4; "
                                        "INSERT OR REPLACE INTO meta (key, value) VALUES ('minSeq', '3')"));
  }
  auto drainer = consumer();
  drainer.drain(*core, record, count_gap);
  EXPECT_EQ(gaps, 1);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{4, 5, 6}));

  ASSERT_TRUE(drainer.cursor().store(1));
  seen.clear();
  auto counted = drainer.drain_counted(*core, record, count_gap);
  ASSERT_FALSE(counted.failure);
  EXPECT_EQ(gaps, 2);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{4, 5, 6}));
}

// Events the filter says change nothing move the cursor with the next store; a crash then
// repeats only such events and at most the one being handled.
TEST_F(EventConsumerTest, EventsWithoutEffectMoveTheCursorWithTheNextStore) {
  append(6);
  // Events 2 and 5 can change something; the others cannot.
  const EffectFilter effect = [](const EventRecord& e) { return e.seq == 2 || e.seq == 5; };
  EventConsumer drainer(EventCursor("tavo", core_store::cursors_dir(dir.path())), effect);
  std::vector<std::int64_t> cursor_seen;
  bool fail = true;
  EventHandler watching = [&](const EventRecord& e) -> tavo_core::Result<void, EventFailure> {
    cursor_seen.push_back(drainer.cursor().load());
    if (e.seq == 5 && fail) return tavo_core::err(EventFailure{"database is locked", false});
    return tavo_core::ok;
  };
  auto stopped = drainer.drain_counted(*core, watching, count_gap);
  EXPECT_EQ(stopped.failure, "database is locked");
  EXPECT_EQ(stopped.handled, 4u);
  // Stored after event 2 only; the failure stores the passed events 3 and 4, not event 5.
  EXPECT_EQ(cursor_seen, (std::vector<std::int64_t>{0, 0, 2, 2, 2}));
  EXPECT_EQ(drainer.cursor().load(), 4);
  fail = false;
  cursor_seen.clear();
  auto counted = drainer.drain_counted(*core, watching, count_gap);
  ASSERT_FALSE(counted.failure) << *counted.failure;
  EXPECT_EQ(counted.handled, 2u);
  EXPECT_EQ(cursor_seen, (std::vector<std::int64_t>{4, 5}));
  EXPECT_EQ(drainer.cursor().load(), 6);
}

}  // namespace
}  // namespace zarvo_graph::event_consumer
