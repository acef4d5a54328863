#include "zarvo_graph/migration_lock.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "test_support.hpp"

namespace zarvo_graph::migration_lock {
namespace {

using namespace std::chrono_literals;
using zarvo_graph::testing::LockHolderProcess;
using zarvo_graph::testing::TempDir;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

MigrationLock lock_on(const std::filesystem::path& path) {
  MigrationLock lock;
  lock.writer_lock_path = path;
  return lock;
}

TEST(TryLockFile, CreatesFoldersAndTheFileAndExcludesASecondDescriptor) {
  TempDir tmp;
  const auto path = tmp.path() / "a" / "b" / "core.oslock";
  auto first = try_lock_file(path);
  ASSERT_EQ(first.kind, LockAttempt::Kind::Acquired);
  EXPECT_TRUE(first.lock.holds());
  EXPECT_EQ(std::filesystem::file_size(path), 0u);

  auto second = try_lock_file(path);
  EXPECT_EQ(second.kind, LockAttempt::Kind::Busy);
  EXPECT_FALSE(second.lock.holds());

  first.lock.release();
  EXPECT_EQ(try_lock_file(path).kind, LockAttempt::Kind::Acquired);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(TryLockFile, LeavesContentsUntouched) {
  TempDir tmp;
  const auto path = tmp.path() / "x.oslock";
  std::ofstream(path) << "content";
  {
    auto held = try_lock_file(path);
    ASSERT_EQ(held.kind, LockAttempt::Kind::Acquired);
    EXPECT_EQ(try_lock_file(path).kind, LockAttempt::Kind::Busy);
  }
  EXPECT_EQ(read_file(path), "content");
}

TEST(TryLockFile, ParentThatIsAFileIsAnError) {
  TempDir tmp;
  std::ofstream(tmp.path() / "file") << "x";
  auto attempt = try_lock_file(tmp.path() / "file" / "x.oslock");
  EXPECT_EQ(attempt.kind, LockAttempt::Kind::Error);
  EXPECT_TRUE(attempt.error);
  EXPECT_FALSE(attempt.lock.holds());
}

TEST(TryLockFile, AnotherProcessExcludesUntilItEnds) {
  TempDir tmp;
  const auto path = tmp.path() / "core.oslock";
  LockHolderProcess holder(path, 60s);
  EXPECT_EQ(try_lock_file(path).kind, LockAttempt::Kind::Busy);
  holder.end();  // dies without unlocking
  EXPECT_EQ(try_lock_file(path).kind, LockAttempt::Kind::Acquired);
}

TEST(WriterLock, WithoutALockPathFailsAtOnceAndCreatesNothing) {
  TempDir tmp;
  MigrationLock lock;
  lock.migration_marker_path = tmp.path() / "m";
  bool ran = false;
  auto result = lock.with_write_lock(10s, [&]() -> GraphResult<int> {
    ran = true;
    return 1;
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "store unavailable: MigrationLock: no writer lock configured");
  EXPECT_FALSE(ran);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(WriterLock, FreeLockRunsTheBodyAtOnceAndReleasesAfterIt) {
  TempDir tmp;
  const auto lock = MigrationLock::for_store(tmp.path(), "catalog");
  EXPECT_EQ(*lock.writer_lock_path, tmp.path() / "catalog.oslock");
  auto result = lock.with_write_lock(0s, [&]() -> GraphResult<int> {
    EXPECT_EQ(try_lock_file(*lock.writer_lock_path).kind, LockAttempt::Kind::Busy);
    return 7;
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 7);
  EXPECT_EQ(std::filesystem::file_size(*lock.writer_lock_path), 0u);
  EXPECT_EQ(try_lock_file(*lock.writer_lock_path).kind, LockAttempt::Kind::Acquired);
}

TEST(WriterLock, SecondProcessHoldingPastTheDeadlineGivesLockTimeout) {
  TempDir tmp;
  const auto lock = MigrationLock::for_store(tmp.path(), "core");
  LockHolderProcess holder(*lock.writer_lock_path, 60s);
  bool ran = false;
  auto result = lock.with_write_lock(300ms, [&]() -> GraphStatus {
    ran = true;
    return tavo_core::ok;
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), GraphError::Kind::LockTimeout);
  EXPECT_EQ(result.error().message(), "lock timeout: core.oslock");
  EXPECT_FALSE(ran);
}

TEST(WriterLock, WaiterProceedsOnceTheOtherProcessReleases) {
  TempDir tmp;
  const auto lock = MigrationLock::for_store(tmp.path(), "core");
  LockHolderProcess holder(*lock.writer_lock_path, 300ms);
  auto result = lock.with_write_lock(30s, []() -> GraphResult<std::string> { return std::string("done"); });
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(*result, "done");
}

TEST(WriterLock, BodyFailureAndExceptionBothReleaseTheLock) {
  TempDir tmp;
  const auto lock = MigrationLock::for_store(tmp.path(), "changebus");
  auto failed = lock.with_write_lock(1s, []() -> GraphStatus { return tavo_core::err(GraphError::empty_project_name()); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), GraphError::Kind::EmptyProjectName);
  EXPECT_EQ(try_lock_file(*lock.writer_lock_path).kind, LockAttempt::Kind::Acquired);

  EXPECT_THROW((void)lock.with_write_lock(1s, []() -> GraphStatus { throw std::runtime_error("boom"); }),
               std::runtime_error);
  EXPECT_EQ(try_lock_file(*lock.writer_lock_path).kind, LockAttempt::Kind::Acquired);
}

TEST(WriterLock, AnIoErrorFollowedOnlyByBusyTriesIsReported) {
  TempDir tmp;
  // The lock path is a link that first leads to a folder (an I/O error on open), then is
  // swapped atomically for a link to a file that a second process holds (Busy).
  std::filesystem::create_directory(tmp.path() / "dir");
  const auto held_file = tmp.path() / "held.oslock";
  const auto link = tmp.path() / "x.oslock";
  std::filesystem::create_symlink(tmp.path() / "dir", link);
  LockHolderProcess holder(held_file, 60s);

  std::thread swapper([&] {
    std::this_thread::sleep_for(100ms);
    std::filesystem::create_symlink(held_file, tmp.path() / "next");
    std::filesystem::rename(tmp.path() / "next", link);
  });
  // The wait runs well past the swap even when the swapping thread starts late.
  auto result = lock_on(link).with_write_lock(2s, []() -> GraphStatus { return tavo_core::ok; });
  swapper.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), GraphError::Kind::Io);
  EXPECT_EQ(result.error().io_error().value(), EISDIR);
}

TEST(WriterLock, AnIoErrorFollowedBySuccessIsDropped) {
  TempDir tmp;
  const auto link = tmp.path() / "x.oslock";
  std::filesystem::create_directory(tmp.path() / "dir");
  std::filesystem::create_symlink(tmp.path() / "dir", link);
  std::thread swapper([&] {
    std::this_thread::sleep_for(100ms);
    std::filesystem::create_symlink(tmp.path() / "file.oslock", tmp.path() / "next");
    std::filesystem::rename(tmp.path() / "next", link);
  });
  auto result = lock_on(link).with_lock(20s, []() -> GraphResult<int> { return 3; });
  swapper.join();
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(*result, 3);
}

TEST(MarkerWait, AbsentOrStaleMarkersDoNotWaitAndFreshOnesDo) {
  TempDir tmp;
  MigrationLock lock;
  EXPECT_TRUE(lock.wait_for_marker(1s));  // no marker path at all
  lock.migration_marker_path = tmp.path() / "core.sqlite.migrating";
  EXPECT_TRUE(lock.wait_for_marker(1s));

  std::ofstream(*lock.migration_marker_path) << "123";
  EXPECT_FALSE(lock.wait_for_marker(100ms));

  std::filesystem::last_write_time(*lock.migration_marker_path,
                                   std::filesystem::file_time_type::clock::now() - 40s);
  EXPECT_TRUE(lock.wait_for_marker(0s));

  std::filesystem::last_write_time(*lock.migration_marker_path, std::filesystem::file_time_type::clock::now());
  std::thread remover([&] {
    std::this_thread::sleep_for(100ms);
    std::filesystem::remove(*lock.migration_marker_path);
  });
  EXPECT_TRUE(lock.wait_for_marker(20s));
  remover.join();
}

}  // namespace
}  // namespace zarvo_graph::migration_lock
