#include "zarvo_graph/db/store_file.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "tavo_core/log.hpp"
#include "test_support.hpp"
#include "zarvo_graph/db/schema.hpp"

namespace zarvo_graph::db {
namespace {

using namespace std::chrono_literals;
using zarvo_graph::testing::TempDir;

std::vector<std::string> backups_of(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(folder / "backups")) return names;
  for (const auto& e : std::filesystem::directory_iterator(folder / "backups")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::set<std::string> applied(const std::filesystem::path& path) {
  auto db = sqlite::Connection::open(path);
  return *applied_migrations(*db);
}

TEST(StoreFile, OpeningAMissingFileCreatesItWithEveryMigration) {
  TempDir tmp;
  const auto path = tmp.path() / "sub" / "core.sqlite";
  auto db = open(path, core_migrations());
  ASSERT_TRUE(db) << db.error().message();
  EXPECT_EQ(applied(path), (std::set<std::string>{"core-v1", "core-v2", "core-v3"}));
  EXPECT_TRUE(backups_of(path.parent_path()).empty());
  EXPECT_FALSE(std::filesystem::exists(migration_marker_path(path)));
  EXPECT_EQ(**db->query_text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(**db->query_int64("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(**db->query_int64("PRAGMA synchronous"), 1);

  // Up to date: nothing more happens.
  db = open(path, core_migrations());
  ASSERT_TRUE(db);
  EXPECT_TRUE(backups_of(path.parent_path()).empty());
}

TEST(StoreFile, MigratingAnOlderFileCopiesItFirstAndKeepsTheTwoNewestCopies) {
  TempDir tmp;
  const auto path = tmp.path() / "core.sqlite";
  {
    auto db = open(path, core_migrations().first(2));
    ASSERT_TRUE(db);
  }
  std::filesystem::create_directory(tmp.path() / "backups");
  for (const char* old : {"core.pre-20200101T000000Z.sqlite", "core.pre-20210101T000000Z.sqlite",
                          "core.pre-20220101T000000Z.sqlite", "tavo.projection.pre-20200101T000000Z.sqlite"})
    std::ofstream(tmp.path() / "backups" / old) << "x";

  auto db = open(path, core_migrations());
  ASSERT_TRUE(db) << db.error().message();
  EXPECT_EQ(applied(path).size(), 3u);
  const auto names = backups_of(tmp.path());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "core.pre-20220101T000000Z.sqlite");
  EXPECT_TRUE(names[1].starts_with("core.pre-20") && names[1].ends_with("Z.sqlite")) << names[1];
  EXPECT_EQ(names[2], "tavo.projection.pre-20200101T000000Z.sqlite");

  // The copy is a consistent database of the schema before the migration.
  auto copy = sqlite::Connection::open(tmp.path() / "backups" / names[1], sqlite::Connection::Mode::read_only);
  ASSERT_TRUE(copy);
  EXPECT_EQ(**copy->query_int64("SELECT count(*) FROM grdb_migrations"), 2);
}

TEST(StoreFile, WhatACopyCutShortLeftIsRemovedAndNeverCounted) {
  TempDir tmp;
  const auto path = tmp.path() / "core.sqlite";
  ASSERT_TRUE(open(path, core_migrations().first(2)));
  const auto backups = tmp.path() / "backups";
  std::filesystem::create_directory(backups);
  for (const char* left : {".core.pre-20250101T000000Z.sqlite.partial", ".core.pre-20250101T000000Z.sqlite.partial-journal",
                           "core.pre-20240101T000000Z.sqlite-journal"})
    std::ofstream(backups / left) << "cut";
  std::ofstream(backups / "core.pre-20200101T000000Z.sqlite") << "x";

  ASSERT_TRUE(open(path, core_migrations()));
  const auto names = backups_of(tmp.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "core.pre-20200101T000000Z.sqlite");
  EXPECT_TRUE(names[1].starts_with("core.pre-20") && names[1].ends_with("Z.sqlite")) << names[1];
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(backups)) ++entries;
  EXPECT_EQ(entries, 2u);
}

TEST(StoreFile, AFailedCopyIsLoggedAndTheMigrationGoesOn) {
  TempDir tmp;
  const auto path = tmp.path() / "core.sqlite";
  ASSERT_TRUE(open(path, core_migrations().first(1)));
  std::ofstream(tmp.path() / "backups") << "not a folder";
  tavo_core::log::Capture capture;
  ASSERT_TRUE(open(path, core_migrations()));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "zarvo_graph::db",
                               "zarvo store: no copy before the migration: I/O error: "));
  EXPECT_EQ(applied(path).size(), 3u);
}

TEST(StoreFile, UnknownMigrationsAreReportedOnlyWhenSomethingWasPending) {
  TempDir tmp;
  const auto path = tmp.path() / "core.sqlite";
  ASSERT_TRUE(open(path, core_migrations().first(2)));
  {
    auto db = sqlite::Connection::open(path);
    ASSERT_TRUE(db->exec("INSERT INTO grdb_migrations VALUES ('core-v9')"));
  }
  {
    tavo_core::log::Capture capture;
    ASSERT_TRUE(open(path, core_migrations()));
    EXPECT_TRUE(capture.contains(tavo_core::log::Level::info, "zarvo_graph::db",
                                 "zarvo store was migrated by a newer app version (forward-only)"));
  }
  tavo_core::log::Capture capture;
  ASSERT_TRUE(open(path, core_migrations()));
  EXPECT_TRUE(capture.records().empty());
}

TEST(StoreFile, AFailingScriptLeavesEarlierStepsAndNothingOfItself) {
  TempDir tmp;
  const auto path = tmp.path() / "x.sqlite";
  const Migration list[] = {
      {"m1", "CREATE TABLE a (x)"},
      {"m2", "CREATE TABLE b (x); CREATE TABLE broken ("},
  };
  auto db = open(path, list);
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().kind(), GraphError::Kind::Sqlite);
  EXPECT_FALSE(std::filesystem::exists(migration_marker_path(path)));
  auto check = sqlite::Connection::open(path);
  EXPECT_EQ(*applied_migrations(*check), std::set<std::string>{"m1"});
  EXPECT_EQ(**check->query_int64("SELECT count(*) FROM sqlite_master WHERE name = 'b'"), 0);
}

TEST(StoreFile, AFolderThatCannotBeMadeIsAnIoError) {
  TempDir tmp;
  std::ofstream(tmp.path() / "file") << "x";
  auto db = open(tmp.path() / "file" / "core.sqlite", core_migrations());
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().kind(), GraphError::Kind::Io);
}

TEST(StoreFile, TwoProcessesOpeningOneNewFileApplyEachMigrationOnce) {
  TempDir tmp;
  const auto path = tmp.path() / "core.sqlite";
  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(open(path, core_migrations()) ? 0 : 1);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto db = sqlite::Connection::open(path);
  EXPECT_EQ(**db->query_int64("SELECT count(*) FROM grdb_migrations"), 3);
  EXPECT_EQ(**db->query_int64("SELECT count(*) FROM meta WHERE key = 'minSeq'"), 1);
}

// Starts `count` processes that open the container's core and projection stores, lets them go
// at once (their standard input ends when all have started) and returns how many failed.
int open_together(const std::filesystem::path& container, int count) {
  int gate[2];
  if (::pipe(gate) != 0) return count;
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, gate[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, gate[1]);
    const std::string program = ZARVO_GRAPH_OPEN_STORE;
    const std::string folder = container.string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) children.push_back(pid);
    posix_spawn_file_actions_destroy(&actions);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  int failed = count - static_cast<int>(children.size());
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  return failed;
}

TEST(StoreFile, FortyProcessesOpeningANewContainerAtOnceAllSucceedAndCopyNothing) {
  // A race shows in some rounds only: a few fresh containers give it its chances.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    TempDir tmp;
    const auto container = tmp.path() / "suite";
    EXPECT_EQ(open_together(container, 40), 0);
    EXPECT_TRUE(backups_of(container).empty());
    EXPECT_EQ(applied(container / "core.sqlite"), (std::set<std::string>{"core-v1", "core-v2", "core-v3"}));
    EXPECT_EQ(applied(container / "tavo.projection.sqlite"), (std::set<std::string>{"proj-v1"}));
    auto db = sqlite::Connection::open(container / "core.sqlite");
    EXPECT_EQ(**db->query_int64("SELECT count(*) FROM meta WHERE key = 'minSeq'"), 1);
    EXPECT_FALSE(std::filesystem::exists(migration_marker_path(container / "core.sqlite")));
  }
}

TEST(StoreFile, FortyProcessesOpeningAnOlderContainerAtOnceMigrateItOnceWithOneCopy) {
  TempDir tmp;
  const auto container = tmp.path() / "suite";
  ASSERT_TRUE(open(container / "core.sqlite", core_migrations().first(2)));
  EXPECT_EQ(open_together(container, 40), 0);
  const auto copies = backups_of(container);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0].starts_with("core.pre-")) << copies[0];
  EXPECT_EQ(applied(container / "core.sqlite"), (std::set<std::string>{"core-v1", "core-v2", "core-v3"}));
}

TEST(StoreFile, AnOpenerWaitsUpToTenSecondsForAnotherProcessToMigrate) {
  TempDir tmp;
  const auto path = tmp.path() / "core.sqlite";
  testing::LockHolderProcess holder(tmp.path() / "core.migration.oslock", 60s);
  const auto started = std::chrono::steady_clock::now();
  auto refused = open(path, core_migrations());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), GraphError::lock_timeout("core.migration.oslock"));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 10s);
  holder.end();
  // A file already current opens without the lock.
  ASSERT_TRUE(open(path, core_migrations()));
  testing::LockHolderProcess again(tmp.path() / "core.migration.oslock", 60s);
  EXPECT_TRUE(open(path, core_migrations()));
}

TEST(StoreFile, ReadOnlyOpenWaitsOnlyForAFreshMarker) {
  TempDir tmp;
  const auto path = tmp.path() / "core.sqlite";
  EXPECT_FALSE(open_readonly(path));
  ASSERT_TRUE(open(path, core_migrations()));

  const auto marker = migration_marker_path(path);
  std::ofstream(marker) << "1";
  std::filesystem::last_write_time(marker, std::filesystem::file_time_type::clock::now() - 40s);
  auto stale = open_readonly(path);
  ASSERT_TRUE(stale);
  EXPECT_FALSE(stale->exec("CREATE TABLE t (x)"));

  std::filesystem::last_write_time(marker, std::filesystem::file_time_type::clock::now());
  bool removed = false;
  std::thread remover([&] {
    std::this_thread::sleep_for(150ms);
    removed = true;
    std::filesystem::remove(marker);
  });
  auto fresh = open_readonly(path);
  remover.join();
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(removed);
  EXPECT_EQ(**fresh->query_text("SELECT value FROM meta WHERE key = 'minSeq'"), "0");
}

}  // namespace
}  // namespace zarvo_graph::db
