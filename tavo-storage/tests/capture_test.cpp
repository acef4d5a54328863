#include <gtest/gtest.h>
#include <sqlite3.h>

#include "capture.hpp"
#include "tavo_storage/db.hpp"
#include "test_support.hpp"

namespace tavo_storage {
namespace {

namespace sqlite = zarvo_graph::sqlite;

// Runs statements inside one capture window the way a write transaction does and returns the
// captured rows (or the first failure, after rolling back).
sqlite::Result<std::vector<ChangedRow>> capture(sqlite::Connection& c, const std::vector<std::string>& statements) {
  auto fail = [&](sqlite::SqliteError e) -> sqlite::Result<std::vector<ChangedRow>> {
    (void)c.set_switch(db::kCaptureSwitch, false);
    if (c.in_transaction()) (void)c.exec("ROLLBACK");
    return tavo_core::err(std::move(e));
  };
  if (auto s = c.exec("BEGIN IMMEDIATE"); !s) return fail(s.error());
  if (auto s = c.set_switch(db::kCaptureSwitch, true); !s) return fail(s.error());
  for (const auto& sql : statements) {
    if (auto s = c.exec(sql); !s) return fail(s.error());
  }
  if (auto s = c.set_switch(db::kCaptureSwitch, false); !s) return fail(s.error());
  auto rows = db::read_changed_rows(c);
  if (!rows) return fail(rows.error());
  if (auto s = ops::clear_changed_rows(c); !s) return fail(s.error());
  if (auto s = c.exec("COMMIT"); !s) return fail(s.error());
  return rows;
}

class CaptureTest : public testing::StoreFixture {
 protected:
  std::vector<ChangedRow> captured(const std::vector<std::string>& statements) {
    auto connection = store().lock_connection();
    auto rows = capture(*connection, statements);
    EXPECT_TRUE(rows.has_value()) << (rows ? "" : rows.error().message);
    return rows ? *rows : std::vector<ChangedRow>{};
  }
};

using Rows = std::vector<ChangedRow>;

TEST_F(CaptureTest, EachChangedRowLeavesOneRecordAndTheLastChangeWins) {
  EXPECT_EQ(captured({"INSERT INTO client (id, name) VALUES ('c1', 'A')", "UPDATE client SET name = 'B' WHERE id = 'c1'"}),
            (Rows{{ChangeArea::Clients, "c1", false}}));
  EXPECT_EQ(captured({"INSERT INTO project (id, client_id) VALUES ('p1', 'c1')",
                      "INSERT INTO time_entry (id, project_id) VALUES ('e1', 'p1')", "DELETE FROM time_entry WHERE id = 'e1'"}),
            (Rows{{ChangeArea::Projects, "p1", false}, {ChangeArea::TimeEntries, "e1", true}}));
  EXPECT_EQ(captured({"DELETE FROM project WHERE id = 'p1'", "INSERT INTO project (id, client_id) VALUES ('p1', 'c1')"}),
            (Rows{{ChangeArea::Projects, "p1", false}}));
  // An update to the values a row already has is recorded too.
  EXPECT_EQ(captured({"UPDATE client SET name = name"}), (Rows{{ChangeArea::Clients, "c1", false}}));
  // Upsert that updates, and ids differing only in case: one record in the form written last.
  EXPECT_EQ(captured({"INSERT INTO client (id, name) VALUES ('c1', 'X') ON CONFLICT(id) DO UPDATE SET name = excluded.name",
                      "UPDATE client SET id = 'C1' WHERE id = 'c1'"}),
            (Rows{{ChangeArea::Clients, "C1", false}}));
}

TEST_F(CaptureTest, OtherTablesAndWritesOutsideTheWindowLeaveNoRecord) {
  EXPECT_EQ(captured({"INSERT INTO saved_filter (id, name) VALUES ('f', 'F')",
                      "INSERT INTO webhook_config (id) VALUES ('w')",
                      "INSERT INTO activity_sample (app_name) VALUES ('x')", "DELETE FROM client WHERE id = 'none'"}),
            Rows{});
  exec("INSERT INTO client (id) VALUES ('outside')");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM tavo_changed_rows"), 0);
}

TEST_F(CaptureTest, AFailedWriteLeavesCaptureOffAndNothingRecorded) {
  {
    auto connection = store().lock_connection();
    auto rows = capture(*connection, {"INSERT INTO client (id) VALUES ('c')", "INSERT INTO project (id, client_id) VALUES ('p', 'missing')"});
    ASSERT_FALSE(rows.has_value());
    EXPECT_TRUE(rows.error().is_constraint());
  }
  EXPECT_EQ(query_int("SELECT tavo_capture_on()"), 0);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM tavo_changed_rows"), 0);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client"), 0);
}

TEST_F(CaptureTest, RowMapping) {
  struct Case {
    std::string select;
    std::optional<ChangedRow> expected;  // nothing: a read failure
  };
  const std::vector<Case> cases = {
      {"SELECT 'client', 'a', 0", ChangedRow{ChangeArea::Clients, "a", false}},
      {"SELECT 'project', 'b', 7", ChangedRow{ChangeArea::Projects, "b", true}},
      {"SELECT 'Client', 'c', 1", ChangedRow{ChangeArea::TimeEntries, "c", true}},
      {"SELECT 'anything', 'd', 0", ChangedRow{ChangeArea::TimeEntries, "d", false}},
      {"SELECT NULL, 'e', 0", std::nullopt},
      {"SELECT 'client', 5, 0", std::nullopt},
      {"SELECT 'client', 'f', '1'", std::nullopt},
  };
  auto connection = store().lock_connection();
  for (const auto& c : cases) {
    auto stmt = connection->prepare(c.select);
    ASSERT_TRUE(stmt && *stmt->step()) << c.select;
    auto row = db::changed_row_from_row(*stmt);
    EXPECT_EQ(row.has_value(), c.expected.has_value()) << c.select;
    if (row && c.expected) {
      EXPECT_EQ(*row, *c.expected) << c.select;
    }
    if (!row) {
      EXPECT_EQ(row.error().code, SQLITE_MISMATCH) << c.select;
    }
  }
}

TEST_F(CaptureTest, TheCaptureObjectsAreTemporaryAndNotInTheFile) {
  store();
  auto other = sqlite::Connection::open(store_path());
  ASSERT_TRUE(other.has_value());
  EXPECT_FALSE(other->exec("SELECT COUNT(*) FROM tavo_changed_rows").has_value());
  EXPECT_FALSE(other->exec("SELECT tavo_capture_on()").has_value());
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM sqlite_temp_master WHERE type = 'trigger' AND name LIKE 'tavo_capture_%'"), 9);
  // The catalog guard's own record of touched rows belongs to the store's connection as well.
  EXPECT_FALSE(other->exec("SELECT zarvo_guard_kept_rows()").has_value());
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM sqlite_temp_master WHERE type = 'trigger' AND name LIKE 'zarvo_guard_%'"), 9);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM sqlite_temp_master WHERE type = 'trigger'"), 18);
}

}  // namespace
}  // namespace tavo_storage
