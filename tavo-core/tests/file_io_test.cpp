#include "tavo_core/file_io.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tavo_testing/temp_dir.hpp"

namespace fs = std::filesystem;
using tavo_core::file_io::read_file;
using tavo_core::file_io::AtomicWrite;
using tavo_core::file_io::write_atomically;
using tavo_core::file_io::edit_file;
using tavo_core::file_io::write_file;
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

TEST(FileIo, AGivenModeIsTheNewFilesModeWhateverWasThere) {
  tavo_testing::TempDir dir;
  const auto target = dir.path() / "copy.json";
  ASSERT_TRUE(write_atomically(target, "a"));
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  ASSERT_TRUE(write_atomically(target, "b", AtomicWrite{.mode = 0600u}));
  EXPECT_EQ(mode_of(target), 0600u);
  ASSERT_TRUE(write_atomically(dir.path() / "fresh.json", "c", AtomicWrite{.mode = 0600u}));
  EXPECT_EQ(mode_of(dir.path() / "fresh.json"), 0600u);
}

// Another program saving the file between the read and the rename: its save is kept and the
// edit is made again on it; a program that keeps saving wins after the rounds.
TEST(FileIo, AnEditIsMadeAgainOnWhatAnotherWriterSavedMeanwhile) {
  tavo_testing::TempDir dir;
  const auto target = dir.path() / "config.json";
  ASSERT_FALSE(write_file(target, "theirs-1"));
  int calls = 0;
  auto edited = edit_file(target, [&](const std::optional<std::string>& bytes) -> std::optional<std::string> {
    if (++calls == 1) {
      EXPECT_FALSE(write_file(target, "theirs-2"));
    }
    return *bytes + "+ours";
  });
  ASSERT_TRUE(edited);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(*read_file(target), "theirs-2+ours");

  int saves = 0;
  auto lost = edit_file(target, [&](const std::optional<std::string>& bytes) -> std::optional<std::string> {
    EXPECT_FALSE(write_file(target, "theirs-" + std::to_string(++saves + 2)));
    return *bytes + "+ours";
  });
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error(), std::errc::resource_unavailable_try_again);
  EXPECT_EQ(saves, 3);
  EXPECT_EQ(*read_file(target), "theirs-5");
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(FileIo, AnEditSeesAMissingFileAsNoneAndMayLeaveTheFileAlone) {
  tavo_testing::TempDir dir;
  const auto target = dir.path() / "new.json";
  ASSERT_TRUE(edit_file(target, [](const std::optional<std::string>& bytes) -> std::optional<std::string> {
    EXPECT_FALSE(bytes);
    return std::nullopt;
  }));
  EXPECT_FALSE(fs::exists(target));
  ASSERT_TRUE(edit_file(target, [](const std::optional<std::string>&) { return std::optional<std::string>("x"); }));
  EXPECT_EQ(*read_file(target), "x");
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

TEST(RotateFile, OnlyAFileLargerThanTheLimitMovesAside) {
  tavo_testing::TempDir dir;
  const auto log = dir.path() / "tavo.log";
  const auto previous = dir.path() / "tavo.log.1";
  constexpr std::uint64_t kLimit = 5242880;
  auto missing = tavo_core::file_io::rotate_file_if_larger(log, kLimit);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);

  ASSERT_FALSE(tavo_core::file_io::write_file(log, std::string(kLimit, 'a')));
  auto exact = tavo_core::file_io::rotate_file_if_larger(log, kLimit);
  ASSERT_TRUE(exact);
  EXPECT_FALSE(*exact);

  ASSERT_FALSE(tavo_core::file_io::write_file(previous, "older"));
  ASSERT_FALSE(tavo_core::file_io::write_file(log, std::string(kLimit + 1, 'b')));
  auto larger = tavo_core::file_io::rotate_file_if_larger(log, kLimit);
  ASSERT_TRUE(larger);
  EXPECT_TRUE(*larger);
  EXPECT_FALSE(std::filesystem::exists(log));
  EXPECT_EQ(*tavo_core::file_io::read_file(previous), std::string(kLimit + 1, 'b'));
}

TEST(RotateFile, AFailedMoveIsTheErrorAndTheFileStays) {
  tavo_testing::TempDir dir;
  const auto log = dir.path() / "tavo.log";
  ASSERT_FALSE(tavo_core::file_io::write_file(log, "grown"));
  CountedCalls calls(1);
  auto moved = tavo_core::file_io::rotate_file_if_larger(log, 1);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().value(), EBUSY);
  EXPECT_EQ(*read_file(log), "grown");
}

namespace {

using tavo_core::file_io::write_file_atomically;

std::uint32_t g_fixed_subsecond = 500;
std::uint32_t fixed_subsecond() { return g_fixed_subsecond; }

// Reads the temporaries' nanoseconds from a fixed clock for the life of the object.
class FixedClock {
 public:
  explicit FixedClock(std::uint32_t nanos) {
    g_fixed_subsecond = nanos;
    previous_ = tavo_core::file_io::set_temporary_clock(&fixed_subsecond);
  }
  ~FixedClock() { tavo_core::file_io::set_temporary_clock(previous_); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

 private:
  tavo_core::file_io::SubsecondClock previous_{};
};

// The temporary name of the next write of `target`, learnt from a write whose rename fails: the
// name and the counter value it used.
std::pair<std::string, std::uint64_t> next_temporary(const fs::path& target) {
  CountedCalls calls(1);
  EXPECT_FALSE(write_file_atomically(target, "probe"));
  EXPECT_EQ(g_calls.renames.size(), 1u);
  const std::string name = g_calls.renames.at(0).from;
  const std::string pid = "." + std::to_string(::getpid()) + "-";
  const auto at = name.rfind(pid);
  EXPECT_NE(at, std::string::npos) << name;
  const auto counter = std::stoull(name.substr(at + pid.size()));
  return {name, counter};
}

int refusing_fsync_errno = 0;
int refusing_fsync(int) {
  errno = refusing_fsync_errno;
  return -1;
}

}  // namespace

TEST(WriteFileAtomically, WritesTheBytesAndLeavesNoOtherFile) {
  tavo_testing::TempDir dir;
  const auto target = dir.path() / "out.json";
  ASSERT_TRUE(write_file_atomically(target, "abc"));
  EXPECT_EQ(*read_file(target), "abc");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"out.json"}));

  ASSERT_TRUE(write_file_atomically(target, "a"));
  EXPECT_EQ(*read_file(target), "a");
  ASSERT_TRUE(write_file_atomically(target, ""));
  EXPECT_EQ(*read_file(target), "");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"out.json"}));
}

TEST(WriteFileAtomically, TheTemporaryIsNamedByProcessCounterAndClock) {
  tavo_testing::TempDir dir;
  FixedClock clock(500);
  const auto [name, counter] = next_temporary(dir.path() / "window-sizes.json");
  EXPECT_EQ(name, ".window-sizes.json." + std::to_string(::getpid()) + "-" + std::to_string(counter) + "-500.tmp");
  const auto [after, next] = next_temporary(dir.path() / "window-sizes.json");
  EXPECT_EQ(next, counter + 1) << after;
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{})) << "a failed move removes the temporary";
}

TEST(WriteFileAtomically, ALongNameIsCutToSixtyFourCharactersNeverInsideOne) {
  struct Case {
    const char* name;
    std::string file_name;
    std::string base;
  };
  const std::string hundred(100, 'n');
  // "ä" is two bytes: 63 letters and then one of them puts the cut after the 64th character.
  const std::string wide = std::string(63, 'n') + "\xc3\xa4\xc3\xa4" + std::string(10, 'n');
  const Case cases[] = {
      {"100 letters", hundred, std::string(64, 'n')},
      {"a two-byte character at the cut", wide, std::string(63, 'n') + "\xc3\xa4"},
      {"a short name", "a.csv", "a.csv"},
  };
  for (const auto& c : cases) {
    tavo_testing::TempDir dir;
    FixedClock clock(7);
    const auto [name, counter] = next_temporary(dir.path() / c.file_name);
    EXPECT_EQ(name, "." + c.base + "." + std::to_string(::getpid()) + "-" + std::to_string(counter) + "-7.tmp")
        << c.name;
  }
}

TEST(WriteFileAtomically, NamesTakenAreTriedAgainSixteenTimesInAll) {
  tavo_testing::TempDir dir;
  const auto target = dir.path() / "a.pdf";
  ASSERT_FALSE(tavo_core::file_io::write_file(target, "old"));
  FixedClock clock(900);
  const std::string stem = ".a.pdf." + std::to_string(::getpid()) + "-";
  auto take = [&](std::uint64_t from, std::uint64_t count) {
    for (std::uint64_t i = from; i < from + count; ++i) {
      ASSERT_FALSE(tavo_core::file_io::write_file(dir.path() / (stem + std::to_string(i) + "-900.tmp"), "taken"));
    }
  };

  const auto first = next_temporary(target).second + 1;
  take(first, 3);
  ASSERT_TRUE(write_file_atomically(target, "after three clashes"));
  EXPECT_EQ(*read_file(target), "after three clashes");

  const auto second = first + 4;
  take(second, 16);
  auto refused = write_file_atomically(target, "never");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::errc::file_exists);
  EXPECT_EQ(*read_file(target), "after three clashes");
  EXPECT_EQ(*read_file(dir.path() / (stem + std::to_string(second) + "-900.tmp")), "taken")
      << "an existing file is never opened";
}

TEST(WriteFileAtomically, ABareNameIsWrittenInTheCurrentFolder) {
  tavo_testing::TempDir dir;
  const auto before = fs::current_path();
  fs::current_path(dir.path());
  const auto written = write_file_atomically("bare.txt", "here");
  fs::current_path(before);
  ASSERT_TRUE(written);
  EXPECT_EQ(*read_file(dir.path() / "bare.txt"), "here");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"bare.txt"}));
}

TEST(WriteFileAtomically, AMissingFolderFailsBeforeAnythingIsWritten) {
  tavo_testing::TempDir dir;
  auto failed = write_file_atomically(dir.path() / "missing" / "out.json", "abc");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(WriteFileAtomically, AFlushTheFileSystemCannotDoStillWrites) {
  struct Case {
    const char* name;
    int error;
    bool written;
  };
  const Case cases[] = {
      {"invalid parameter", EINVAL, true},
      {"unsupported", ENOTSUP, true},
      {"input/output error", EIO, false},
  };
  for (const auto& c : cases) {
    tavo_testing::TempDir dir;
    const auto target = dir.path() / "out.csv";
    ASSERT_FALSE(tavo_core::file_io::write_file(target, "old"));
    refusing_fsync_errno = c.error;
    const auto previous = tavo_core::file_io::set_writer_calls({&::rename, &refusing_fsync});
    const auto written = write_file_atomically(target, "new");
    tavo_core::file_io::set_writer_calls(previous);
    EXPECT_EQ(written.has_value(), c.written) << c.name;
    EXPECT_EQ(*read_file(target), c.written ? "new" : "old") << c.name;
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"out.csv"})) << c.name;
  }
}

TEST(PrunePrefixedFiles, KeepsTheNewestOfTheFamilyByName) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::size_t keep;
    std::set<std::string> left;
  };
  const Case cases[] = {
      {"keep 2 of 3",
       {"store-20240101T000000Z.sqlite", "store-20240301T000000Z.sqlite", "store-20240201T000000Z.sqlite", "other.txt"},
       2,
       {"store-20240301T000000Z.sqlite", "store-20240201T000000Z.sqlite", "other.txt"}},
      {"keep 0",
       {"store-20240101T000000Z.sqlite", "store-20240201T000000Z.sqlite", "other.txt"},
       0,
       {"other.txt"}},
      {"fewer than kept", {"store-20240101T000000Z.sqlite"}, 2, {"store-20240101T000000Z.sqlite"}},
      {"the prefix is case-sensitive",
       {"Store-20240101T000000Z.sqlite", "store-20240201T000000Z.sqlite"},
       0,
       {"Store-20240101T000000Z.sqlite"}},
  };
  for (const auto& c : cases) {
    tavo_testing::TempDir dir;
    for (const auto& file : c.files) ASSERT_FALSE(tavo_core::file_io::write_file(dir.path() / file, "x"));
    tavo_core::file_io::prune_prefixed_files(dir.path(), "store-", c.keep);
    EXPECT_EQ(names_in(dir.path()), c.left) << c.name;
  }
}

TEST(PrunePrefixedFiles, AMatchingFolderCountsButStaysAndAMissingFolderIsNothing) {
  tavo_testing::TempDir dir;
  fs::create_directory(dir.path() / "store-20240101T000000Z");
  ASSERT_FALSE(tavo_core::file_io::write_file(dir.path() / "store-20240201T000000Z.sqlite", "x"));
  ASSERT_FALSE(tavo_core::file_io::write_file(dir.path() / "store-20240301T000000Z.sqlite", "x"));
  tavo_core::file_io::prune_prefixed_files(dir.path(), "store-", 1);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"store-20240101T000000Z", "store-20240301T000000Z.sqlite"}));
  tavo_core::file_io::prune_prefixed_files(dir.path() / "missing", "store-", 0);
}
