#include <gtest/gtest.h>

#include "tavo_core/time.hpp"
#include "ops/entries.hpp"
#include "ops/rows.hpp"
#include "test_support.hpp"

namespace tavo_storage {
namespace {

namespace sqlite = zarvo_graph::sqlite;
using tavo_core::Instant;
using testing::berlin;

using tavo_testing::utc;
using testing::at;

TEST(EntryArithmeticTest, EndAfterStart) {
  struct Case {
    Instant end, start, expected;
  };
  const std::vector<Case> cases = {
      {at(9, 0), at(9, 0), at(9, 0)},
      {at(10, 0), at(9, 0), at(10, 0)},
      {at(8, 59, 59), at(9, 0), utc(2025, 3, 8, 8, 59, 59)},
      // 22:00 to 06:00 local ends at 06:00 of the next local day.
      {at(5, 0), at(21, 0), utc(2025, 3, 8, 5, 0)},
      // 30 hours before the start: two days forward.
      {utc(2025, 3, 6, 3, 0), at(9, 0), utc(2025, 3, 8, 3, 0)},
      // Across the spring change in Berlin the local time of day is kept: 01:30 CET on 30 March
      // becomes 01:30 CEST on 31 March.
      {utc(2025, 3, 30, 0, 30), utc(2025, 3, 30, 0, 45), utc(2025, 3, 30, 23, 30)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ops::end_after_start(c.end, c.start, berlin()), c.expected) << tavo_core::format_db_timestamp(c.end);
  }
}

TEST(EntryArithmeticTest, Minutes) {
  EXPECT_EQ(ops::duration_minutes(at(9, 0), at(9, 0, 59), berlin()), 0);
  EXPECT_EQ(ops::duration_minutes(at(9, 0), at(9, 1), berlin()), 1);
  EXPECT_EQ(ops::duration_minutes(at(21, 0), at(5, 0), berlin()), 480);
  EXPECT_EQ(ops::duration_minutes(utc(1, 1, 1, 0, 0), utc(9000, 1, 1, 0, 0), berlin()), 2147483647);
  EXPECT_EQ(ops::minutes_between_clamped(at(9, 0), at(9, 2, 59, 999'000'000)), 2);
  EXPECT_EQ(ops::minutes_between_clamped(at(10, 0), at(9, 0)), 0);  // no day correction
  EXPECT_EQ(ops::minutes_between_clamped(utc(1, 1, 1, 0, 0), utc(9000, 1, 1, 0, 0)), 2147483647);
}

class EntryWritesTest : public testing::StoreFixture {
 protected:
  void SetUp() override {
    exec("INSERT INTO client (id, name) VALUES ('Acme', 'Acme'), ('TAVO-INTERNAL', 'Intern')");
    exec("INSERT INTO project (id, client_id, name, billable_default) VALUES ('Site', 'Acme', 'Site', 1), "
         "('TAVO-INTERNAL-GENERAL', 'TAVO-INTERNAL', 'General', 1), ('Free', 'Acme', 'Free', 0)");
  }
  sqlite::Connection& connection() {
    if (!locked_) locked_.emplace(store().lock_connection());
    return **locked_;
  }
  void insert_running(std::string_view id, Instant start) {
    auto stmt = connection().prepare(
        "INSERT INTO time_entry (id, client_id, project_id, start_time, is_running, last_heartbeat) VALUES (?1, 'Acme', 'Site', ?2, 1, ?2)");
    stmt->bind(1, id).bind(2, tavo_core::format_db_timestamp(start));
    ASSERT_TRUE(stmt->run().has_value());
  }
  tavo_core::TimeEntry stored(std::string_view id) { return **ops::get_entry(connection(), id); }
  std::optional<Store::LockedConnection> locked_;
};

TEST_F(EntryWritesTest, EndEntryAt) {
  insert_running("e", at(9, 0));
  auto ended = ops::end_entry_at(connection(), "E", at(10, 30, 59, 999'999'999), at(11, 0, 0, 123'456'789));
  ASSERT_TRUE(ended.has_value()) << ended.error().message();
  EXPECT_EQ(ended->project->id, "Site");
  tavo_core::TimeEntry e = stored("e");
  EXPECT_EQ(e.end_time, at(10, 30, 59, 999'000'000));
  EXPECT_EQ(e.duration, 90);
  EXPECT_FALSE(e.is_running);
  EXPECT_EQ(e.updated_at, at(11, 0, 0, 123'000'000));
  EXPECT_EQ(e.last_heartbeat, at(9, 0));

  // An end before the start is stored as it is, with zero minutes.
  insert_running("f", at(12, 0));
  ASSERT_TRUE(ops::end_entry_at(connection(), "f", at(11, 0), at(12, 0)).has_value());
  EXPECT_EQ(stored("f").end_time, at(11, 0));
  EXPECT_EQ(stored("f").duration, 0);
}

TEST_F(EntryWritesTest, EndEntryAtRefusesWithoutChanging) {
  ASSERT_TRUE(connection().exec("INSERT INTO time_entry (id, is_running) VALUES ('nostart', 1)").has_value());
  const auto before = connection().total_changes();
  EXPECT_EQ(ops::end_entry_at(connection(), "missing", at(10, 0), at(10, 0)).error().message(), "Time entry not found");
  EXPECT_EQ(ops::end_entry_at(connection(), "nostart", at(10, 0), at(10, 0)).error().message(),
            "Validation failed: Time entry has no start time");
  EXPECT_EQ(connection().total_changes(), before);
}

TEST_F(EntryWritesTest, StopEntryAtMovesTheEndAfterTheStart) {
  insert_running("e", at(21, 0));
  tavo_core::TimeEntry e = stored("e");
  e.end_time = at(5, 0, 0, 500'000);  // before the start: the next day
  auto written = ops::stop_entry_at(connection(), e, berlin(), at(22, 0));
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(written->entry.end_time, utc(2025, 3, 8, 5, 0));
  EXPECT_EQ(written->entry.duration, 480);
  EXPECT_FALSE(written->entry.is_running);
  ASSERT_EQ(written->changes.size(), 1u);
  EXPECT_EQ(written->changes[0].event, tavo_core::WebhookEvent::TimeEntryUpdated);
  EXPECT_EQ(written->changes[0].entry()->client->id, "Acme");
  EXPECT_EQ(stored("e").end_time, utc(2025, 3, 8, 5, 0));

  // Without an end only the change time moves.
  insert_running("r", at(8, 0));
  auto still = ops::stop_entry_at(connection(), stored("r"), berlin(), at(22, 0));
  ASSERT_TRUE(still.has_value());
  EXPECT_TRUE(stored("r").is_running);
  EXPECT_EQ(stored("r").updated_at, at(22, 0));
}

TEST_F(EntryWritesTest, StopAllRunningAtStopsNewestFirstAndNeverEndsBeforeTheStart) {
  insert_running("old", at(8, 0));
  insert_running("new", at(9, 0));
  insert_running("ahead", at(11, 0));  // starts after the stop instant
  auto stopped = ops::stop_all_running_at(connection(), at(10, 0, 0, 999'999));
  ASSERT_TRUE(stopped.has_value()) << stopped.error().message();
  ASSERT_EQ(stopped->size(), 3u);
  EXPECT_EQ((*stopped)[0].id, "ahead");
  EXPECT_EQ((*stopped)[1].id, "new");
  EXPECT_EQ((*stopped)[2].id, "old");
  struct Expect {
    std::string id;
    Instant end;
    std::int32_t minutes;
  };
  for (const auto& x : std::vector<Expect>{{"old", at(10, 0), 120}, {"new", at(10, 0), 60}, {"ahead", at(11, 0), 0}}) {
    tavo_core::TimeEntry e = stored(x.id);
    EXPECT_EQ(e.end_time, x.end) << x.id;
    EXPECT_EQ(e.duration, x.minutes) << x.id;
    EXPECT_FALSE(e.is_running) << x.id;
    EXPECT_EQ(e.updated_at, at(10, 0)) << x.id;
    EXPECT_EQ(e.last_heartbeat, e.start_time) << x.id;
  }
  auto none = ops::stop_all_running_at(connection(), at(12, 0));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST_F(EntryWritesTest, BuildEntryFor) {
  auto running = ops::build_entry_for(connection(), "acme", "site", "", at(9, 0, 0, 999'999), std::nullopt, 0, false,
                                      std::nullopt, std::nullopt, at(8, 0));
  ASSERT_TRUE(running.has_value()) << running.error().message();
  const tavo_core::TimeEntry& r = running->entry;
  EXPECT_EQ(r.id.size(), 36u);
  EXPECT_EQ(r.client_id, std::optional<std::string>("Acme"));
  EXPECT_EQ(r.project_id, std::optional<std::string>("Site"));
  EXPECT_EQ(r.entry_description, std::optional<std::string>(""));
  EXPECT_TRUE(r.is_running);
  EXPECT_TRUE(r.billable);
  EXPECT_EQ(r.start_time, at(9, 0));
  EXPECT_EQ(r.last_heartbeat, at(9, 0));  // the start lies after now
  EXPECT_EQ(r.created_at, at(8, 0));
  EXPECT_EQ(running->project->id, "Site");

  auto manual = ops::build_entry_for(connection(), "Acme", "Site", "Review", at(9, 0), at(10, 0), 60, true, "notes",
                                     false, at(11, 0));
  ASSERT_TRUE(manual.has_value());
  EXPECT_FALSE(manual->entry.billable);
  EXPECT_FALSE(manual->entry.is_running);
  EXPECT_FALSE(manual->entry.last_heartbeat);
  EXPECT_EQ(stored(manual->entry.id).notes, std::optional<std::string>("notes"));
  EXPECT_EQ(stored(manual->entry.id).duration, 60);

  auto internal = ops::build_entry_for(connection(), "TAVO-INTERNAL", "TAVO-INTERNAL-GENERAL", "Admin", at(9, 0),
                                       std::nullopt, 0, false, std::nullopt, true, at(9, 30));
  ASSERT_TRUE(internal.has_value());
  EXPECT_FALSE(internal->entry.billable);
  EXPECT_EQ(internal->entry.last_heartbeat, at(9, 30));

  auto by_default = ops::build_entry_for(connection(), "Acme", "Free", "x", at(9, 0), std::nullopt, 0, false,
                                         std::nullopt, std::nullopt, at(9, 0));
  EXPECT_FALSE(by_default->entry.billable);
}

TEST_F(EntryWritesTest, BuildEntryForRefusesMissingRowsWithoutWriting) {
  const auto before = connection().total_changes();
  for (auto [client, project] : std::vector<std::pair<std::string, std::string>>{{"nobody", "Site"}, {"Acme", "none"}}) {
    auto built = ops::build_entry_for(connection(), client, project, "x", at(9, 0), std::nullopt, 0, false,
                                      std::nullopt, std::nullopt, at(9, 0));
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error().message(), "Client or project not found");
  }
  EXPECT_EQ(connection().total_changes(), before);
}

TEST_F(EntryWritesTest, RunningEntriesInStartOrder) {
  insert_running("b", at(9, 0));
  insert_running("a", at(8, 0));
  ASSERT_TRUE(connection().exec("INSERT INTO time_entry (id, start_time, is_running) VALUES ('done', '2025-03-07 07:00:00.000', 0)").has_value());
  auto oldest = ops::running_entries(connection(), true);
  auto newest = ops::running_entries(connection(), false);
  ASSERT_EQ(oldest->size(), 2u);
  EXPECT_EQ((*oldest)[0].id, "a");
  EXPECT_EQ((*newest)[0].id, "b");
}

}  // namespace
}  // namespace tavo_storage
