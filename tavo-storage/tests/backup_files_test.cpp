#include <gtest/gtest.h>

#include <string>

#include "backup_fakes.hpp"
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
    auto looked = backup::read_backup_header(path, codec_);
    ASSERT_FALSE(looked) << c.name;
    EXPECT_EQ(backup_error_of(looked.error()), c.expected) << c.name;
    auto opened = backup::open_backup_payload(path, std::nullopt, codec_);
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(backup_error_of(opened.error()), c.expected) << c.name;
  }
  auto missing = backup::read_backup_header(dir_.path() / "nothing.tavobackup", codec_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(backup_error_of(missing.error())->kind, BackupError::Kind::IoFailed);
}

TEST_F(BackupFiles, OwnAndMacBackupsAndTheOldMagic) {
  auto own = backup::read_backup_header(write("own.tavobackup", backup_bytes(kSummary.substr(0, 0) +
                                                                                 R"({"encrypted":false,"summary":)" +
                                                                                 kSummary + "}",
                                                                             "db", "TAVOBK01")),
                                        codec_);
  ASSERT_TRUE(own) << own.error().message();
  EXPECT_FALSE(own->needs_conversion);
  EXPECT_EQ(own->header.summary.entries, 3);

  std::string mac = kSummary;
  mac.replace(mac.find("tavo-sqlite-1"), 13, "QuorvelLedgerSchema 2");
  auto converted = backup::read_backup_header(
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
