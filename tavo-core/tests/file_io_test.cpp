#include "tavo_core/file_io.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tavo_testing/temp_dir.hpp"

namespace fs = std::filesystem;
using tavo_core::file_io::read_file;
using tavo_core::file_io::write_atomically;

namespace {

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(FileIo, ReadGivesErrorsForWhatIsNoRegularFile) {
  tavo_testing::TempDir dir;
  fs::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);

  auto folder = read_file(dir.path() / "folder");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().value(), EISDIR);
  auto pipe = read_file(dir.path() / "pipe");
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error().value(), EINVAL);
  auto missing = read_file(dir.path() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().value(), ENOENT);
}

TEST(FileIo, AtomicWriteReplacesContentAndLeavesNoTemporary) {
  tavo_testing::TempDir dir;
  const auto target = dir.path() / "settings.json";
  ASSERT_TRUE(write_atomically(target, "first"));
  ASSERT_TRUE(write_atomically(target, std::string(200000, 'x')));
  auto text = read_file(target);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 200000u);
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(FileIo, AtomicWriteKeepsPermissionBits) {
  tavo_testing::TempDir dir;
  const auto target = dir.path() / "secret.json";
  ASSERT_TRUE(write_atomically(target, "a"));
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(write_atomically(target, "b"));
  EXPECT_EQ(mode_of(target), 0600u);
}

TEST(FileIo, AtomicWriteFollowsASymbolicLink) {
  tavo_testing::TempDir dir;
  fs::create_directory(dir.path() / "real");
  const auto real = dir.path() / "real" / "state.json";
  ASSERT_TRUE(write_atomically(real, "old"));
  const auto link = dir.path() / "state.json";
  fs::create_symlink(fs::path("real") / "state.json", link);

  ASSERT_TRUE(write_atomically(link, "new"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(*read_file(real), "new");
}

TEST(FileIo, FailedAtomicWriteKeepsOldContentAndRemovesTemporary) {
  tavo_testing::TempDir dir;
  // A folder at the target: the rename fails after the temporary was written.
  const auto target = dir.path() / "taken";
  fs::create_directory(target);
  fs::create_directory(target / "inside");
  auto result = write_atomically(target, "bytes");
  ASSERT_FALSE(result);
  EXPECT_EQ(entries_in(dir.path()), 1u);
  EXPECT_TRUE(fs::is_directory(target / "inside"));
}

TEST(RotateLog, OnlyAFileLargerThanTheThresholdMovesAside) {
  tavo_testing::TempDir dir;
  const auto log = dir.path() / "tavo.log";
  const auto previous = dir.path() / "tavo.log.1";
  using tavo_core::file_io::Rotation;
  auto missing = tavo_core::file_io::rotate_log_if_larger(log, 10);
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, Rotation::not_rotated);

  ASSERT_FALSE(tavo_core::file_io::write_file(log, std::string(10, 'a')));
  auto exact = tavo_core::file_io::rotate_log_if_larger(log, 10);
  ASSERT_TRUE(exact);
  EXPECT_EQ(*exact, Rotation::not_rotated);

  ASSERT_FALSE(tavo_core::file_io::write_file(previous, "older"));
  ASSERT_FALSE(tavo_core::file_io::write_file(log, std::string(11, 'b')));
  auto larger = tavo_core::file_io::rotate_log_if_larger(log, 10);
  ASSERT_TRUE(larger);
  EXPECT_EQ(*larger, Rotation::rotated);
  EXPECT_FALSE(std::filesystem::exists(log));
  EXPECT_EQ(*tavo_core::file_io::read_file(previous), std::string(11, 'b'));
}
