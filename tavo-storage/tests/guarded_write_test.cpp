#include "db/guarded_write.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "tavo_testing/wait_until.hpp"
#include "test_support.hpp"
#include "zarvo_graph/migration_lock.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::db {
namespace {

namespace fs = std::filesystem;
namespace sqlite = zarvo_graph::sqlite;

using testing::StoreFixture;

StoreStatus exec_in(sqlite::Connection& db, std::string_view sql) {
  if (auto done = db.exec(sql); !done) return tavo_core::err(StoreError(done.error()));
  return tavo_core::ok;
}

class GuardedWriteTest : public StoreFixture {
 protected:
  fs::path container() const { return dir_.path() / "suite"; }

  // Runs SQL in the frame and gives the captured rows.
  StoreResult<WriteOutcome<std::monostate>> write(std::optional<fs::path> container, std::string sql) {
    return guarded_write(container, store(), [sql](sqlite::Connection& db) { return exec_in(db, sql); });
  }

  void expect_capture_idle() {
    EXPECT_EQ(query_int("SELECT tavo_capture_on()"), 0);
    EXPECT_EQ(query_int("SELECT zarvo_guard_on()"), 0);
    EXPECT_EQ(query_int("SELECT zarvo_guard_kept_rows()"), 0);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM tavo_changed_rows"), 0);
    auto connection = store().lock_connection();
    EXPECT_FALSE(connection->in_transaction());
  }

  void make_core_with_deleted(const std::string& urn) {
    fs::create_directories(container());
    auto core = sqlite::Connection::open(container() / "core.sqlite");
    ASSERT_TRUE(core);
    ASSERT_TRUE(core->exec("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
    auto st = core->prepare("INSERT INTO meta (key, value) VALUES (?1, 'deleted')");
    ASSERT_TRUE(st);
    st->bind(1, "catalog.state." + urn);
    ASSERT_TRUE(st->run());
  }
};

TEST_F(GuardedWriteTest, CapturesTheChangedRowsOnBothPaths) {
  for (const auto& c : {std::optional<fs::path>{}, std::optional<fs::path>{container()}}) {
    const std::string id = c ? "suite" : "direct";
    auto outcome = write(c, "INSERT INTO client (id, name) VALUES ('" + id + "', 'A');"
                            "UPDATE client SET name = 'B' WHERE id = '" + id + "'");
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_TRUE(outcome->changed);
    ASSERT_EQ(outcome->changed_rows.size(), 1u);
    EXPECT_EQ(outcome->changed_rows[0], (ChangedRow{ChangeArea::Clients, id, false}));
    expect_capture_idle();
  }
  // Only the suite path creates the container and its lock file.
  EXPECT_TRUE(fs::exists(container() / "catalog.oslock"));
}

TEST_F(GuardedWriteTest, DirectPathTouchesNoLockFile) {
  auto outcome = write(std::nullopt, "INSERT INTO client (id, name) VALUES ('c1', 'A')");
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(fs::exists(container()));
}

TEST_F(GuardedWriteTest, AContainerThatIsNoFolderFailsBeforeAnyWrite) {
  { std::ofstream(container()) << "not a folder"; }
  auto refused = write(container(), "INSERT INTO client (id) VALUES ('c1')");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("database error: I/O error: ")) << refused.error().message();
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client"), 0);
  expect_capture_idle();
}

TEST_F(GuardedWriteTest, ReportsWhetherAnythingChanged) {
  exec("INSERT INTO time_entry (id) VALUES ('e1')");
  struct Case {
    std::string sql;
    bool changed;
    std::vector<ChangedRow> rows;
  };
  const Case cases[] = {
      {"UPDATE time_entry SET notes = 'x' WHERE id = 'nobody'", false, {}},
      {"UPDATE time_entry SET notes = notes WHERE id = 'E1'", true, {{ChangeArea::TimeEntries, "e1", false}}},
      {"INSERT INTO saved_filter (id, name) VALUES ('f1', 'Week')", true, {}},
      {"INSERT INTO project (id) VALUES ('p1'); DELETE FROM project WHERE id = 'P1'", true,
       {{ChangeArea::Projects, "p1", true}}},
  };
  for (const auto& c : cases) {
    auto outcome = write(std::nullopt, c.sql);
    ASSERT_TRUE(outcome) << c.sql;
    EXPECT_EQ(outcome->changed, c.changed) << c.sql;
    EXPECT_EQ(outcome->changed_rows, c.rows) << c.sql;
  }
}

// The frame's own switches are no rows: a write that changes nothing leaves the connection's
// change count where it was (the snapshot caches keep their lists on it), on every path.
TEST_F(GuardedWriteTest, AWriteThatChangesNothingMovesNoChangeCount) {
  exec("INSERT INTO client (id, name) VALUES ('c1', 'A')");
  auto total = [&] { return store().lock_connection()->total_changes(); };
  for (int path = 0; path < 3; ++path) {
    if (path == 2) make_core_with_deleted("zarvo:core/org/gone");
    const std::optional<fs::path> c = path == 0 ? std::nullopt : std::optional<fs::path>{container()};
    const auto before = total();
    auto outcome = write(c, "UPDATE time_entry SET notes = 'x' WHERE id = 'nobody'");
    ASSERT_TRUE(outcome) << path << ": " << outcome.error().message();
    EXPECT_FALSE(outcome->changed) << path;
    EXPECT_TRUE(outcome->changed_rows.empty()) << path;
    EXPECT_EQ(total(), before) << path;
    expect_capture_idle();
    // A write that changes a row still captures it.
    auto changed = write(c, "UPDATE client SET name = 'B' WHERE id = 'c1'");
    ASSERT_TRUE(changed) << path;
    EXPECT_EQ(changed->changed_rows, (std::vector<ChangedRow>{{ChangeArea::Clients, "c1", false}})) << path;
    expect_capture_idle();
  }
}

TEST_F(GuardedWriteTest, AFailedGuardedOperationLeavesBothSwitchesOff) {
  make_core_with_deleted("zarvo:core/org/gone");
  auto failed = guarded_write(std::optional<fs::path>{container()}, store(), [](sqlite::Connection& db) -> StoreResult<int> {
    if (auto done = exec_in(db, "INSERT INTO client (id) VALUES ('c1')"); !done) return tavo_core::err(done.error());
    return tavo_core::err(StoreError(TimeEntryError::Kind::NotFound));
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client"), 0);
  expect_capture_idle();
  // Writes outside the frame are not captured.
  exec("INSERT INTO client (id) VALUES ('outside')");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM tavo_changed_rows"), 0);
  EXPECT_EQ(query_int("SELECT zarvo_guard_kept_rows()"), 0);
}

TEST_F(GuardedWriteTest, AFailedOperationLeavesNothingBehind) {
  auto failed = guarded_write(std::nullopt, store(), [](sqlite::Connection& db) -> StoreResult<int> {
    if (auto done = exec_in(db, "INSERT INTO client (id) VALUES ('c1')"); !done) return tavo_core::err(done.error());
    return tavo_core::err(StoreError(TimeEntryError::Kind::NotFound));
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Time entry not found");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client"), 0);
  expect_capture_idle();

  auto next = write(std::nullopt, "INSERT INTO client (id) VALUES ('c2')");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->changed_rows, (std::vector<ChangedRow>{{ChangeArea::Clients, "c2", false}}));
}

TEST_F(GuardedWriteTest, ABusyBeginFailsWithoutTouchingTheOtherWriter) {
  store().lock_connection()->set_busy_timeout(0);
  auto other = sqlite::Connection::open(store_path());
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE; INSERT INTO client (id) VALUES ('theirs')"));

  auto busy = write(std::nullopt, "INSERT INTO client (id) VALUES ('c1')");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().sqlite_error()->code, SQLITE_BUSY);
  EXPECT_TRUE(other->in_transaction());
  ASSERT_TRUE(other->exec("COMMIT"));
  expect_capture_idle();
  EXPECT_TRUE(write(std::nullopt, "INSERT INTO client (id) VALUES ('c1')"));
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client"), 2);
}

TEST_F(GuardedWriteTest, AFailedCommitRollsBackAndReportsTheCommitError) {
  // A deferred foreign key is checked only at COMMIT.
  exec("CREATE TABLE parent (id TEXT PRIMARY KEY);"
       "CREATE TABLE child (parent_id TEXT REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
  auto failed = write(container(), "INSERT INTO client (id) VALUES ('c1'); INSERT INTO child VALUES ('nobody')");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().sqlite_error()->code, SQLITE_CONSTRAINT);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client"), 0);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM child"), 0);
  expect_capture_idle();
  auto attempt = zarvo_graph::migration_lock::try_lock_file(container() / "catalog.oslock");
  EXPECT_EQ(attempt.kind, zarvo_graph::migration_lock::LockAttempt::Kind::Acquired);
}

TEST_F(GuardedWriteTest, AnExceptionRollsBackAndFreesBothLocks) {
  EXPECT_THROW((void)guarded_write(container(), store(),
                                   [](sqlite::Connection& db) -> StoreResult<int> {
                                     (void)db.exec("INSERT INTO client (id) VALUES ('c1')");
                                     throw std::runtime_error("boom");
                                   }),
               std::runtime_error);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client"), 0);
  expect_capture_idle();
  auto attempt = zarvo_graph::migration_lock::try_lock_file(container() / "catalog.oslock");
  EXPECT_EQ(attempt.kind, zarvo_graph::migration_lock::LockAttempt::Kind::Acquired);
}

TEST_F(GuardedWriteTest, GuardRefusesNewLinksToDeletedItemsOnTheSuitePathOnly) {
  make_core_with_deleted("zarvo:core/org/gone");
  const std::string sql = "INSERT INTO client (id, zg_org_id) VALUES ('c1', 'GONE');"
                          "INSERT INTO project (id, client_id) VALUES ('p1', 'c1')";
  auto refused = write(container(), sql);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "database error: store unavailable: Der Kunde oder das Projekt wurde suiteweit gelöscht. Bitte die "
            "Ansicht aktualisieren.");
  ASSERT_NE(refused.error().graph_error(), nullptr);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client"), 0);
  expect_capture_idle();

  EXPECT_TRUE(write(std::nullopt, sql));  // no container, no guard
}

TEST_F(GuardedWriteTest, WaitsForTheWriterLockAndTimesOut) {
  fs::create_directories(container());
  auto held = zarvo_graph::migration_lock::try_lock_file(container() / "catalog.oslock");
  ASSERT_EQ(held.kind, zarvo_graph::migration_lock::LockAttempt::Kind::Acquired);

  auto timed_out = run_guarded_write(container(), store(),
                                     [](sqlite::Connection& db) { return exec_in(db, "INSERT INTO client (id) VALUES ('c1')"); },
                                     std::chrono::milliseconds(100));
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().message(), "database error: lock timeout: catalog.oslock");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client"), 0);

  // Once the holder lets go, the next write goes through.
  held.lock.release();
  EXPECT_TRUE(write(container(), "INSERT INTO client (id) VALUES ('c1')"));
}

// Another process that holds the suite writer lock until the test lets it go (or ends).
class WriterLockHolder {
 public:
  explicit WriterLockHolder(const fs::path& lock_file) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(release) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      auto held = zarvo_graph::migration_lock::try_lock_file(lock_file);
      const char byte = held.kind == zarvo_graph::migration_lock::LockAttempt::Kind::Acquired ? 'y' : 'n';
      (void)!::write(ready[1], &byte, 1);
      char go = 0;
      (void)!::read(release[0], &go, 1);  // returns when the test closes its end
      ::_exit(0);                         // the lock goes with the process
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char byte = 0;
    held_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
  }
  WriterLockHolder(const WriterLockHolder&) = delete;
  WriterLockHolder& operator=(const WriterLockHolder&) = delete;
  ~WriterLockHolder() { release(); }

  bool held() const { return held_; }
  // Ends the process, and with it the lock.
  void release() {
    if (release_ < 0) return;
    ::close(release_);
    release_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

TEST_F(GuardedWriteTest, WaitsForAnotherProcessThatHoldsTheWriterLock) {
  fs::create_directories(container());
  WriterLockHolder holder(container() / "catalog.oslock");
  ASSERT_TRUE(holder.held());

  std::atomic<bool> released{false};
  std::atomic<bool> finished{false};
  bool finished_after_release = false;
  std::optional<StoreResult<WriteOutcome<std::monostate>>> written;
  std::thread writer([&] {
    written = write(container(), "INSERT INTO client (id) VALUES ('c1')");
    finished_after_release = released.load();
    finished = true;
  });
  // A write that went past the lock is done in a few milliseconds; this one still waits.
  const bool done_while_held = tavo_testing::wait_until([&] { return finished.load(); }, std::chrono::milliseconds(500));
  released = true;
  holder.release();
  writer.join();
  EXPECT_FALSE(done_while_held) << "the write did not wait for the writer lock";
  EXPECT_TRUE(finished_after_release) << "the write ended before the other process let the lock go";
  ASSERT_TRUE(written && *written) << (written ? written->error().message() : "no result");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client"), 1);
}

TEST_F(GuardedWriteTest, NotifiesOnlyWhenSomethingChangedAndAreasAreDeclared) {
  std::vector<StoreChangeSet> seen;
  store().add_change_listener([&](const StoreChangeSet& set) { seen.push_back(set); });
  auto nothing = deliver(store(), guarded_write(std::nullopt, store(), [](sqlite::Connection& db) {
    return exec_in(db, "DELETE FROM client WHERE id = 'none'");
  }), {ChangeArea::Clients});
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(seen.empty());
  auto no_areas = deliver(store(), guarded_write(std::nullopt, store(), [](sqlite::Connection& db) {
    return exec_in(db, "INSERT INTO saved_filter (id, name) VALUES ('f1', 'A')");
  }), {});
  ASSERT_TRUE(no_areas);
  EXPECT_TRUE(seen.empty());
  auto value = deliver(store(), guarded_write(std::nullopt, store(), [](sqlite::Connection& db) -> StoreResult<int> {
    if (auto done = exec_in(db, "INSERT INTO client (id) VALUES ('c1')"); !done) return tavo_core::err(done.error());
    return 7;
  }), {ChangeArea::Clients});
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 7);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].rows, (std::vector<ChangedRow>{{ChangeArea::Clients, "c1", false}}));
  EXPECT_EQ(seen[0].areas, (std::set<ChangeArea>{ChangeArea::Clients}));
}

}  // namespace
}  // namespace tavo_storage::db
