#include "tavo_core/file_io.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tavo_testing/temp_dir.hpp"

namespace fs = std::filesystem;
using tavo_core::file_io::read_file;
using tavo_core::file_io::AtomicWrite;
using tavo_core::file_io::write_atomically;
using namespace std::chrono_literals;

namespace {

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Counts the writer's renames and flushes; the first `failing_renames` renames fail with EBUSY.
struct CallLog {
  struct Rename {
    std::string from;
    std::chrono::steady_clock::time_point at;
  };
  std::mutex mutex;
  std::vector<Rename> renames;
  int flushes = 0;
  int failing_renames = 0;
};
CallLog g_calls;

int counting_rename(const char* from, const char* to) {
  {
    std::lock_guard lock(g_calls.mutex);
    g_calls.renames.push_back({fs::path(from).filename().string(), std::chrono::steady_clock::now()});
    if (g_calls.failing_renames > 0) {
      --g_calls.failing_renames;
      errno = EBUSY;
      return -1;
    }
  }
  return ::rename(from, to);
}
int counting_fsync(int fd) {
  {
    std::lock_guard lock(g_calls.mutex);
    ++g_calls.flushes;
  }
  return ::fsync(fd);
}

// Installs the counting calls for the life of the object.
class CountedCalls {
 public:
  explicit CountedCalls(int failing_renames = 0) {
    std::lock_guard lock(g_calls.mutex);
    g_calls.renames.clear();
    g_calls.flushes = 0;
    g_calls.failing_renames = failing_renames;
    previous_ = tavo_core::file_io::set_writer_calls({&counting_rename, &counting_fsync});
  }
  ~CountedCalls() { tavo_core::file_io::set_writer_calls(previous_); }
  CountedCalls(const CountedCalls&) = delete;
  CountedCalls& operator=(const CountedCalls&) = delete;

 private:
  tavo_core::file_io::WriterCalls previous_{};
};

AtomicWrite fixed_temporary(std::string name) {
  return AtomicWrite{.temporary_name = [name](const std::string&) { return name; }};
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

TEST(FileIo, ASaveGivenUpBeforeTheRenameKeepsTheFile) {
  tavo_testing::TempDir dir;
  const auto target = dir.path() / "settings.json";
  ASSERT_FALSE(tavo_core::file_io::write_file(target, "old"));
  int asked = 0;
  tavo_core::file_io::AtomicWrite how;
  how.before_rename = [&] {
    ++asked;
    return false;
  };
  auto result = write_atomically(target, "new", how);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), std::errc::operation_canceled);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(*read_file(target), "old");
  EXPECT_EQ(entries_in(dir.path()), 1u);
  how.before_rename = [&] { return ++asked > 0; };
  ASSERT_TRUE(write_atomically(target, "new", how));
  EXPECT_EQ(*read_file(target), "new");
}

// A save cut off by the end of its process leaves its temporary; the next save of the same
// file must not leave another one beside it.
TEST(FileIo, ALeftOverDefaultTemporaryIsRemovedByTheNextSave) {
  tavo_testing::TempDir dir;
  const auto target = dir.path() / "app.desktop";
  ASSERT_FALSE(tavo_core::file_io::write_file(dir.path() / ".app.desktop.tmp-Ab3xZ9", "cut off"));
  ASSERT_FALSE(tavo_core::file_io::write_file(dir.path() / ".app.desktop.tmp-9zXb3A", "cut off"));
  // Not of this naming, or of another file: left alone.
  const std::set<std::string> others = {".app.desktop.tmp-short", ".app.desktop.tmp-Ab3-Z9", ".other.tmp-Ab3xZ9",
                                        "app.desktop.tmp-Ab3xZ9"};
  for (const auto& name : others) ASSERT_FALSE(tavo_core::file_io::write_file(dir.path() / name, "x"));

  ASSERT_TRUE(write_atomically(target, "entry"));
  auto expected = others;
  expected.insert("app.desktop");
  EXPECT_EQ(names_in(dir.path()), expected);
  EXPECT_EQ(*read_file(target), "entry");
}

TEST(FileIo, AFixedTemporaryIsOverwrittenAndNeverFollowedThroughALink) {
  tavo_testing::TempDir dir;
  const auto target = dir.path() / "settings.json";
  const auto how = fixed_temporary("settings.json.tmp");
  ASSERT_FALSE(tavo_core::file_io::write_file(dir.path() / "settings.json.tmp", std::string(5000, 'o')));
  {
    CountedCalls calls;
    ASSERT_TRUE(write_atomically(target, "new", how));
    ASSERT_EQ(g_calls.renames.size(), 1u);
    EXPECT_EQ(g_calls.renames[0].from, "settings.json.tmp");
  }
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"settings.json"}));
  EXPECT_EQ(*read_file(target), "new");

  // Someone left a link at the temporary's name: the save fails rather than write through it.
  const auto elsewhere = dir.path() / "elsewhere";
  ASSERT_FALSE(tavo_core::file_io::write_file(elsewhere, "keep"));
  fs::create_symlink(elsewhere, dir.path() / "settings.json.tmp");
  auto refused = write_atomically(target, "newer", how);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().value(), ELOOP);
  EXPECT_EQ(*read_file(elsewhere), "keep");
  EXPECT_EQ(*read_file(target), "new");
}

TEST(FileIo, TheCallerPicksWhichLeftoversAreItsOwn) {
  tavo_testing::TempDir dir;
  ASSERT_FALSE(tavo_core::file_io::write_file(dir.path() / "a.1.tmp", "left"));
  ASSERT_FALSE(tavo_core::file_io::write_file(dir.path() / "b.1.tmp", "other writer's"));
  fs::create_directory(dir.path() / "a.2.tmp");  // not a file this writer made
  AtomicWrite how{
      .temporary_name = [](const std::string&) { return std::string("a.3.tmp"); },
      .is_stray = [](std::string_view name) { return name.starts_with("a."); },
  };
  ASSERT_TRUE(write_atomically(dir.path() / "a", "bytes", how));
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a", "a.2.tmp", "b.1.tmp"}));
}

TEST(FileIo, RenamesAreTriedAsOftenAsAskedWithTheirPause) {
  struct Case {
    const char* name;
    int failing;
    bool saved;
    std::size_t renames;
  };
  const Case cases[] = {
      {"first try", 0, true, 1},
      {"last of five tries", 4, true, 5},
      {"five failures", 5, false, 5},
      {"more failures than tries", 9, false, 5},
  };
  for (const auto& c : cases) {
    tavo_testing::TempDir dir;
    const auto target = dir.path() / "counter";
    ASSERT_FALSE(tavo_core::file_io::write_file(target, "old"));
    CountedCalls calls(c.failing);
    AtomicWrite how = fixed_temporary(".counter.tmp");
    how.rename_tries = 5;
    how.rename_pause = 10ms;
    const auto written = write_atomically(target, "new", how);
    EXPECT_EQ(written.has_value(), c.saved) << c.name;
    ASSERT_EQ(g_calls.renames.size(), c.renames) << c.name;
    for (std::size_t i = 1; i < g_calls.renames.size(); ++i) {
      EXPECT_GE(g_calls.renames[i].at - g_calls.renames[i - 1].at, 10ms) << c.name << ", try " << i + 1;
    }
    EXPECT_EQ(*read_file(target), c.saved ? "new" : "old") << c.name;
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"counter"})) << c.name << ": the temporary is gone";
  }
}

TEST(FileIo, OnlyAFlushedSaveCallsTheDisk) {
  tavo_testing::TempDir dir;
  const auto target = dir.path() / "file";
  {
    CountedCalls calls;
    ASSERT_TRUE(write_atomically(target, "flushed"));
    EXPECT_EQ(g_calls.flushes, 2) << "the file, then the folder";
  }
  {
    CountedCalls calls;
    AtomicWrite how;
    how.flush = false;
    ASSERT_TRUE(write_atomically(target, "not flushed", how));
    EXPECT_EQ(g_calls.flushes, 0);
  }
  EXPECT_EQ(*read_file(target), "not flushed");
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
