#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "backup_fakes.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_storage/backup/files.hpp"
#include "test_support.hpp"

namespace tavo_storage {
namespace {

namespace fs = std::filesystem;
using testing::backup_bytes;
using testing::JsonHeaderCodec;

const std::string kSummary =
    R"({"clients":1,"projects":2,"entries":3,"createdAt":"2025-03-14T09:26:53Z","appVersion":"0.19.2","modelVersion":"tavo-sqlite-1"})";

class BackupFiles : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_.path() / name;
    EXPECT_TRUE(tavo_core::file_io::write_atomically(path, bytes));
    return path;
  }
  std::optional<BackupError> backup_error_of(const StoreError& e) {
    return e.backup() ? std::optional<BackupError>(*e.backup()) : std::nullopt;
  }
  tavo_testing::TempDir dir_;
  JsonHeaderCodec codec_;
};

TEST_F(BackupFiles, TheFramingIsChecked) {
  struct Case {
    const char* name;
    std::string bytes;
    BackupError expected;
  };
  const std::vector<Case> cases = {
      {"eleven bytes", std::string("TAVOBK02\0\0\0", 11), ArchiveError::Truncated},
      {"empty header", backup_bytes("", ""), ArchiveError::HeaderDecodeFailed},
      {"other magic", backup_bytes("{}", "", "TAVOBK03"), ArchiveError::BadMagic},
      {"length past the end", backup_bytes(kSummary, "").substr(0, 20), ArchiveError::Truncated},
      {"header without summary", backup_bytes(R"({"encrypted":false})", "db"), ArchiveError::HeaderDecodeFailed},
  };
  for (const auto& c : cases) {
    const fs::path path = write("case.tavobackup", c.bytes);
    auto looked = backup::read_backup_file_info(path, codec_);
    ASSERT_FALSE(looked) << c.name;
    EXPECT_EQ(backup_error_of(looked.error()), c.expected) << c.name;
    auto opened = backup::open_backup_payload(path, std::nullopt, codec_);
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(backup_error_of(opened.error()), c.expected) << c.name;
  }
  auto missing = backup::read_backup_file_info(dir_.path() / "nothing.tavobackup", codec_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(backup_error_of(missing.error())->kind, BackupError::Kind::IoFailed);
}

TEST_F(BackupFiles, OwnAndMacBackupsAndTheOldMagic) {
  auto own = backup::read_backup_file_info(write("own.tavobackup", backup_bytes(kSummary.substr(0, 0) +
                                                                                    R"({"encrypted":false,"summary":)" +
                                                                                    kSummary + "}",
                                                                                "db", "TAVOBK01")),
                                           codec_);
  ASSERT_TRUE(own) << own.error().message();
  EXPECT_FALSE(own->needs_conversion);
  EXPECT_EQ(own->header.summary.entries, 3);

  std::string mac = kSummary;
  mac.replace(mac.find("tavo-sqlite-1"), 13, "QuorvelLedgerSchema 2");
  auto converted = backup::read_backup_file_info(
      write("mac.tavobackup", backup_bytes(R"({"encrypted":false,"summary":)" + mac + "}", "db")), codec_);
  ASSERT_TRUE(converted);
  EXPECT_TRUE(converted->needs_conversion);

  auto plain = backup::open_backup_payload(
      write("plain.tavobackup", backup_bytes(R"({"encrypted":false,"summary":)" + kSummary + "}", "payload")),
      std::string("ignored"), codec_);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->second, "payload");
}

TEST_F(BackupFiles, SealedPayloadsNeedTheRightPassword) {
  const fs::path sealed = write(
      "sealed.tavobackup", backup_bytes(R"({"encrypted":true,"salt":"c2FsdA==","summary":)" + kSummary + "}", "x"));
  auto none = backup::open_backup_payload(sealed, std::nullopt, codec_);
  ASSERT_FALSE(none);
  EXPECT_EQ(backup_error_of(none.error()), BackupError(BackupError::Kind::PasswordRequired));
  auto empty = backup::open_backup_payload(sealed, std::string(), codec_);
  ASSERT_FALSE(empty);
  EXPECT_EQ(backup_error_of(empty.error()), BackupError(BackupError::Kind::PasswordRequired));
  auto wrong = backup::open_backup_payload(sealed, std::string("guess"), codec_);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(backup_error_of(wrong.error()), BackupError(BackupError::Kind::WrongPassword));
  EXPECT_EQ(wrong.error().message().find("decryption"), std::string::npos);
  auto right = backup::open_backup_payload(sealed, std::string("secret"), codec_);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->second, "clear:x");
  EXPECT_EQ(codec_.last_iterations, 200000u);

  const fs::path saltless =
      write("saltless.tavobackup", backup_bytes(R"({"encrypted":true,"summary":)" + kSummary + "}", "x"));
  auto no_salt = backup::open_backup_payload(saltless, std::string("secret"), codec_);
  ASSERT_FALSE(no_salt);
  EXPECT_EQ(backup_error_of(no_salt.error()), BackupError(BackupError::Kind::WrongPassword));
}

TEST_F(BackupFiles, NamesAndWorkFolders) {
  const auto summer = *tavo_core::Instant::from_civil(2026, 6, 24, 7, 5, 9, 500'000'000);
  EXPECT_EQ(backup::automatic_backup_name(summer, testing::berlin()), "Tavo-2026-06-24-090509.tavobackup");
  EXPECT_EQ(backup::backup_name_for_day(summer, testing::berlin()), "Tavo-2026-06-24.tavobackup");

  auto work = backup::make_work_dir(dir_.path() / "nested" / "Tavo.tavobackup", "tavo-backup");
  ASSERT_TRUE(work) << work.error().message();
  EXPECT_EQ(work->parent_path(), dir_.path() / "nested");
  const std::string name = work->filename().string();
  EXPECT_EQ(name.rfind(".tavo-backup-", 0), 0u);
  EXPECT_EQ(name.size(), std::string(".tavo-backup-").size() + 36);
  EXPECT_TRUE(fs::is_directory(*work));
}

std::mutex g_renames_mutex;
std::vector<std::string> g_renamed_from;
int recording_rename(const char* from, const char* to) {
  {
    std::lock_guard lock(g_renames_mutex);
    g_renamed_from.push_back(fs::path(from).filename().string());
  }
  return ::rename(from, to);
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

bool is_uuid_text(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen != (text[i] == '-')) return false;
    if (!hyphen && std::string_view("0123456789abcdef").find(text[i]) == std::string_view::npos) return false;
  }
  return true;
}

// The hidden temporary ".<name>.<uuid>.tmp" is moved over the target; leftovers of an earlier
// write of the same backup that was cut off go, those of other files stay.
TEST_F(BackupFiles, AnAtomicWriteGoesThroughItsHiddenTemporary) {
  const fs::path target = dir_.path() / "Tavo-2025-03-07.tavobackup";
  const std::string left = ".Tavo-2025-03-07.tavobackup.0f8e6d1c-2b7a-4c3e-9d5f-6a1b2c3d4e5f.tmp";
  const std::string other = ".Tavo-2025-03-08.tavobackup.0f8e6d1c-2b7a-4c3e-9d5f-6a1b2c3d4e5f.tmp";
  ASSERT_FALSE(tavo_core::file_io::write_file(dir_.path() / left, "cut off"));
  ASSERT_FALSE(tavo_core::file_io::write_file(dir_.path() / other, "being written"));
  ASSERT_FALSE(tavo_core::file_io::write_file(target, "older backup"));
  {
    std::lock_guard lock(g_renames_mutex);
    g_renamed_from.clear();
  }
  const auto previous = tavo_core::file_io::set_writer_calls({&recording_rename, &::fsync});
  const auto written = backup::write_file_atomically(target, "new backup");
  tavo_core::file_io::set_writer_calls(previous);
  ASSERT_TRUE(written) << written.error().message();

  ASSERT_EQ(g_renamed_from.size(), 1u);
  const std::string temporary = g_renamed_from[0];
  const std::string prefix = ".Tavo-2025-03-07.tavobackup.";
  ASSERT_TRUE(temporary.starts_with(prefix) && temporary.ends_with(".tmp")) << temporary;
  EXPECT_TRUE(is_uuid_text(std::string_view(temporary).substr(prefix.size(), temporary.size() - prefix.size() - 4)))
      << temporary;
  EXPECT_NE(temporary, left);
  EXPECT_EQ(*tavo_core::file_io::read_file(target), "new backup");
  EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"Tavo-2025-03-07.tavobackup", other}));
}

TEST_F(BackupFiles, AFailedMoveDeletesTheTemporary) {
  const fs::path target = dir_.path() / "taken.tavobackup";
  fs::create_directories(target / "inside");
  const auto written = backup::write_file_atomically(target, "bytes");
  ASSERT_FALSE(written);
  EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"taken.tavobackup"}));
  EXPECT_TRUE(fs::is_directory(target / "inside"));
}

TEST(BackupRotation, KeepsTheNewest) {
  auto t = [](int minute) { return *tavo_core::Instant::from_civil(2025, 3, 7, 9, static_cast<unsigned>(minute), 0); };
  std::vector<std::pair<fs::path, tavo_core::Instant>> seven;
  for (int i = 0; i < 7; ++i) seven.emplace_back("b" + std::to_string(i), t(i));
  EXPECT_EQ(backup::backups_to_delete(seven, 5), (std::vector<fs::path>{"b1", "b0"}));
  seven.resize(3);
  EXPECT_TRUE(backup::backups_to_delete(seven, 5).empty());
  const std::vector<std::pair<fs::path, tavo_core::Instant>> ties = {{"x", t(1)}, {"y", t(1)}, {"z", t(1)}};
  EXPECT_EQ(backup::backups_to_delete(ties, 1), (std::vector<fs::path>{"y", "z"}));
}

}  // namespace
}  // namespace tavo_storage
