#include "zarvo_remote/companion/shared_pairings.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_testing/wait_until.hpp"
#include "zarvo_remote/companion/shared_files.hpp"

extern char** environ;

namespace zarvo_remote::companion {
namespace {

using pairing::SuiteFile;
using pairing::SuitePairing;
using wire::AppId;

std::string read_text(const std::filesystem::path& path) {
  auto text = tavo_core::file_io::read_file(path);
  return text ? *text : std::string("<unreadable>");
}

std::vector<std::string> entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

SuitePairing pending(std::string id) { return SuitePairing{std::move(id), 100, 200, AppId::ranvo, {}, {}, {}, {}, {}}; }

class SharedPairingsTest : public ::testing::Test {
 protected:
  void write_file(const SuiteFile& file) {
    ASSERT_TRUE(write_atomically(pairings_path(), pairing::encode_pairings_file(file)));
  }
  std::filesystem::path pairings_path() const { return dir.path() / "pairings.json"; }
  SuiteFile on_disk() const { return *read_shared_pairings(dir.path()); }

  tavo_testing::TempDir dir;
};

TEST_F(SharedPairingsTest, AMissingFileReadsAsEmptyAndTheFirstChangeWritesIt) {
  EXPECT_EQ(*read_shared_pairings(dir.path()), SuiteFile{});
  SharedPairings companion(dir.path(), AppId::tavo);
  auto found = companion.mark_claimed("00112233445566778899aabbccddeeff", 500, AppId::tavo);
  ASSERT_TRUE(found) << found.error();
  EXPECT_FALSE(*found);
  EXPECT_EQ(read_text(pairings_path()), "{\n  \"pairings\": [],\n  \"revoked\": []\n}");
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{".lock", "pairings.json"}));
}

TEST_F(SharedPairingsTest, MarkClaimedSetsTheClaimOnceAndTheHolderOnce) {
  SuitePairing other = pending("ffeeddccbbaa99887766554433221100");
  write_file(SuiteFile{{pending("00112233445566778899aabbccddeeff"), other}, {{"r", 1}}});
  SharedPairings companion(dir.path(), AppId::tavo, SharedPairingsView{{}, std::filesystem::file_time_type::clock::now()});

  ASSERT_TRUE(*companion.mark_claimed("00112233445566778899aabbccddeeff", 500, AppId::tavo));
  ASSERT_TRUE(*companion.mark_claimed("00112233445566778899aabbccddeeff", 600, AppId::ranvo));
  ASSERT_TRUE(*companion.mark_claimed("00112233445566778899aabbccddeeff", 700, AppId::tavo));

  const SuiteFile file = on_disk();
  const SuitePairing& p = file.pairings.at(0);
  EXPECT_EQ(p.claimed_at, 500);
  EXPECT_EQ(p.last_seen_at, (std::map<AppId, std::int64_t>{{AppId::ranvo, 600}, {AppId::tavo, 700}}));
  EXPECT_EQ(p.holders, (std::vector<AppId>{AppId::tavo, AppId::ranvo}));
  EXPECT_EQ(file.pairings.at(1), other);
  EXPECT_EQ(file.revoked, (std::vector<pairing::SuiteRevoked>{{"r", 1}}));
  // "ranvo" is written before "tavo", whatever the order of the contacts.
  const std::string text = read_text(pairings_path());
  EXPECT_LT(text.find("\"ranvo\": 600"), text.find("\"tavo\": 700"));

  const SharedPairingsView view = companion.shared_view();
  EXPECT_EQ(view.file, file);
  EXPECT_FALSE(view.modified);
}

TEST_F(SharedPairingsTest, AnUnknownIdRewritesTheFileUnchanged) {
  write_file(SuiteFile{{pending("00112233445566778899aabbccddeeff")}, {}});
  const std::string before = read_text(pairings_path());
  SharedPairings companion(dir.path(), AppId::tavo);
  auto found = companion.mark_claimed("ffffffffffffffffffffffffffffffff", 500, AppId::tavo);
  ASSERT_TRUE(found);
  EXPECT_FALSE(*found);
  EXPECT_EQ(read_text(pairings_path()), before);
}

TEST_F(SharedPairingsTest, AnUndecodableFileIsNeitherChangedNorRepaired) {
  const std::string broken = R"({"pairings":[{"id":"p","createdAt":1,"expiresAt":2}]})";
  ASSERT_FALSE(tavo_core::file_io::write_file(pairings_path(), broken));
  SharedPairings companion(dir.path(), AppId::tavo);
  auto found = companion.mark_claimed("p", 500, AppId::tavo);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "pairings.json: missing field `originApp` at line 1 column 51");
  EXPECT_EQ(read_text(pairings_path()), broken);
  EXPECT_EQ(companion.shared_view().file, SuiteFile{});
}

TEST_F(SharedPairingsTest, AMissingSharedFolderFailsWithTheSystemsText) {
  SharedPairings companion(dir.path() / "gone", AppId::tavo);
  auto found = companion.mark_claimed("p", 500, AppId::tavo);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), std::make_error_code(std::errc::no_such_file_or_directory).message());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone"));
}

TEST_F(SharedPairingsTest, AFailedRenameLeavesTheFileByteIdenticalAndNoTemporary) {
  write_file(SuiteFile{{pending("00112233445566778899aabbccddeeff")}, {}});
  const std::string before = read_text(pairings_path());
  SharedPairings companion(dir.path(), AppId::tavo);
  const auto previous = tavo_core::file_io::set_writer_calls(
      {[](const char*, const char*) {
         errno = EIO;
         return -1;
       },
       ::fsync});
  auto found = companion.mark_claimed("00112233445566778899aabbccddeeff", 500, AppId::tavo);
  tavo_core::file_io::set_writer_calls(previous);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), std::make_error_code(std::errc::io_error).message());
  EXPECT_EQ(read_text(pairings_path()), before);
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{".lock", "pairings.json"}));
  EXPECT_EQ(companion.shared_view().file, SuiteFile{});
}

TEST_F(SharedPairingsTest, TheTemporaryIsNamedAfterTheFileAndTheProcess) {
  std::string renamed_from;
  static std::string* seen = nullptr;
  seen = &renamed_from;
  const auto previous = tavo_core::file_io::set_writer_calls({[](const char* from, const char* to) {
                                                                 *seen = std::filesystem::path(from).filename().string();
                                                                 return ::rename(from, to);
                                                               },
                                                               ::fsync});
  auto written = write_atomically(pairings_path(), "{}");
  tavo_core::file_io::set_writer_calls(previous);
  ASSERT_TRUE(written);
  EXPECT_EQ(renamed_from, ".pairings.json." + std::to_string(::getpid()) + ".tmp");
  EXPECT_EQ(read_text(pairings_path()), "{}");
  auto bad = write_atomically(dir.path() / "..", "{}");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "bad path");
}

// Starts the program in a process group of its own, so that it ends with everything it started.
pid_t spawn(const std::vector<std::string>& args) {
  std::vector<std::string> texts(args);
  std::vector<char*> argv;
  for (auto& a : texts) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  return spawned == 0 ? pid : -1;
}

int wait_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether /proc/locks lists a process waiting for a flock on the file.
bool someone_waits_for(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  std::ifstream locks("/proc/locks");
  std::string line;
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  while (std::getline(locks, line)) {
    if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos &&
        line.find(inode) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST_F(SharedPairingsTest, AChangeWaitsWhileAnotherProgramHoldsTheLock) {
  write_file(SuiteFile{{pending("00112233445566778899aabbccddeeff")}, {}});
  const std::filesystem::path lock = dir.path() / ".lock";
  const std::filesystem::path held = dir.path() / "held";
  // flock(1) holds the lock for as long as its command runs.
  const pid_t holder = spawn({"flock", lock.string(), "sh", "-c", "touch " + held.string() + "; exec sleep 600"});
  ASSERT_GT(holder, 0);
  ASSERT_TRUE(tavo_testing::wait_until([&] { return std::filesystem::exists(held); }));

  SharedPairings companion(dir.path(), AppId::tavo);
  std::atomic<bool> done = false;
  std::thread change([&] {
    EXPECT_TRUE(*companion.mark_claimed("00112233445566778899aabbccddeeff", 500, AppId::tavo));
    done = true;
  });
  EXPECT_TRUE(tavo_testing::wait_until([&] { return someone_waits_for(lock); }));
  EXPECT_FALSE(done);
  EXPECT_FALSE(on_disk().pairings.at(0).claimed_at);

  ::kill(-holder, SIGTERM);
  wait_exit(holder);
  change.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(on_disk().pairings.at(0).claimed_at, 500);
}

TEST_F(SharedPairingsTest, TwoProgramsChangingTheFileAtOnceLoseNothing) {
  constexpr int kChanges = 60;
  const pid_t first = spawn({ZARVO_REMOTE_ADD_REVOCATIONS, dir.path().string(), "a", std::to_string(kChanges)});
  const pid_t second = spawn({ZARVO_REMOTE_ADD_REVOCATIONS, dir.path().string(), "b", std::to_string(kChanges)});
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_EQ(wait_exit(first), 0);
  EXPECT_EQ(wait_exit(second), 0);
  const SuiteFile file = on_disk();
  ASSERT_EQ(file.revoked.size(), 2U * kChanges);
  std::set<std::string> ids;
  for (const auto& r : file.revoked) ids.insert(r.id);
  EXPECT_EQ(ids.size(), 2U * kChanges);
}

}  // namespace
}  // namespace zarvo_remote::companion
