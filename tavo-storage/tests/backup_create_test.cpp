#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "tavo_core/child_process.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_storage/backup/create.hpp"
#include "tavo_storage/backup/crypto.hpp"
#include "tavo_storage/backup/file_format.hpp"
#include "tavo_storage/backup/files.hpp"
#include "tavo_storage/backup/support.hpp"
#include "test_support.hpp"

namespace tavo_storage {
namespace {

namespace fs = std::filesystem;
using testing::at;

bool failing_source(unsigned char*, std::size_t) { return false; }

class BackupCreate : public testing::StoreFixture {
 protected:
  void SetUp() override {
    out_ = dir_.path() / "out";
    fs::create_directories(out_);
  }
  void fill() {
    exec("INSERT INTO client (id, name, is_active) VALUES ('acme', 'Acme', 1), ('old', 'Old', 0)");
    exec("INSERT INTO project (id, client_id, name, is_active) VALUES ('web', 'acme', 'Web', 1), ('gone', 'old', 'Gone', 0)");
    exec("INSERT INTO time_entry (id, entry_description, start_time, is_running) VALUES "
         "('a', 'x', '2025-03-07 08:00:00.000', 0), ('b', 'y', '2025-03-07 10:15:30.500', 0)");
  }
  // The backup opened by the Python reader: header, row counts and journal mode.
  nlohmann::ordered_json read_with_python(const fs::path& backup, const std::string& password) {
    const std::string script = std::string(TAVO_TEST_DATA_DIR) + "/backup_file.py";
    auto run = tavo_core::child_process::run({"python3", script, "open", backup.string(), password, dir_.path().string()});
    EXPECT_TRUE(run.has_value());
    if (!run) return {};
    EXPECT_EQ(run->exit_code, 0) << run->output;
    return nlohmann::ordered_json::parse(run->output, nullptr, false);
  }
  // Names in the data folder that a backup's working folder would have.
  std::vector<std::string> work_folders() {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir_.path())) {
      const std::string name = item.path().filename().string();
      if (name.starts_with(".tavo-backup-")) names.push_back(name);
    }
    return names;
  }
  std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
    return names;
  }
  fs::path out_;
};

TEST_F(BackupCreate, AnEmptyStoreGivesABackupWithZeroCountsAndNoBounds) {
  const fs::path target = out_ / "empty.tavobackup";
  auto summary = backup::create_backup(store(), target, std::nullopt, "0.19.2", at(9, 26, 53, 700'000'000));
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_EQ(summary->entries, 0);
  EXPECT_FALSE(summary->earliest);
  const auto read = read_with_python(target, "");
  EXPECT_EQ(read["header"].dump(),
            R"({"schemaVersion":1,"encrypted":false,"summary":{"clients":0,"projects":0,"entries":0,)"
            R"("createdAt":"2025-03-07T09:26:53Z","appVersion":"0.19.2","modelVersion":"tavo-sqlite-1"}})");
  EXPECT_EQ(read["journal"], "delete");
  EXPECT_TRUE(work_folders().empty());
}

TEST_F(BackupCreate, ASealedBackupOpensWithThePasswordInASecondImplementation) {
  fill();
  const fs::path target = out_ / "sealed.tavobackup";
  const std::string password = "Korrekt Pferd Batterie Heftklammer ✓";
  auto summary = backup::create_backup(store(), target, password, "0.19.2", at(12, 0));
  ASSERT_TRUE(summary) << summary.error().message();
  const auto read = read_with_python(target, password);
  const auto& header = read["header"];
  EXPECT_EQ(header["encrypted"], true);
  EXPECT_EQ(header["iterations"], 200000);
  ASSERT_TRUE(header["salt"].is_string());
  EXPECT_EQ(header["salt"].get<std::string>().size(), 24u);
  EXPECT_TRUE(header["salt"].get<std::string>().ends_with("=="));
  EXPECT_EQ(read["counts"]["client"], header["summary"]["clients"]);
  EXPECT_EQ(read["counts"]["project"], header["summary"]["projects"]);
  EXPECT_EQ(read["counts"]["time_entry"], header["summary"]["entries"]);
  EXPECT_EQ(header["summary"]["clients"], summary->clients);
  EXPECT_EQ(header["summary"]["earliest"], "2025-03-07T08:00:00Z");
  EXPECT_EQ(header["summary"]["latest"], "2025-03-07T10:15:30Z");

  // The payload is the database file, 28 bytes longer when sealed.
  const auto file = tavo_core::file_io::read_file(target);
  ASSERT_TRUE(file);
  const std::size_t payload = file->size() - 12 - read["length"].get<std::size_t>();
  const fs::path plain = out_ / "plain.tavobackup";
  ASSERT_TRUE(backup::create_backup(store(), plain, std::string(), "0.19.2", at(12, 0)));
  const auto plain_file = tavo_core::file_io::read_file(plain);
  ASSERT_TRUE(plain_file);
  auto decoded = backup::decode_backup_file(*plain_file);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(payload, decoded->second.size() + 28);
  // An empty password writes a plain backup.
  EXPECT_FALSE(decoded->first.encrypted);
  EXPECT_FALSE(decoded->first.salt);
  EXPECT_FALSE(decoded->first.iterations);
  EXPECT_TRUE(decoded->second.starts_with(std::string("SQLite format 3\0", 16)));
  EXPECT_TRUE(work_folders().empty());
}

TEST_F(BackupCreate, ABackupSealedElsewhereOpensWithThePassword) {
  fill();
  const fs::path copy = out_ / "copy.sqlite";
  ASSERT_TRUE(backup::snapshot_database(store(), copy));
  const fs::path target = out_ / "python.tavobackup";
  const std::string script = std::string(TAVO_TEST_DATA_DIR) + "/backup_file.py";
  auto run = tavo_core::child_process::run({"python3", script, "seal", copy.string(), "pw", target.string()});
  ASSERT_TRUE(run && run->exit_code == 0);
  const backup::FileBackupCodec codec;
  auto opened = backup::open_backup_payload(target, std::string("pw"), codec);
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(opened->second, *tavo_core::file_io::read_file(copy));
  auto wrong = backup::open_backup_payload(target, std::string("pW"), codec);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(*wrong.error().backup(), BackupError(BackupError::Kind::WrongPassword));
}

TEST_F(BackupCreate, TheSummaryCountsArchivedAndInternalRows) {
  fill();
  auto summary = backup::create_backup(store(), out_ / "all.tavobackup", std::nullopt, "1", at(12, 0));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->clients, query_int("SELECT COUNT(*) FROM client"));
  EXPECT_EQ(summary->projects, query_int("SELECT COUNT(*) FROM project"));
  EXPECT_EQ(summary->entries, 2);
}

TEST_F(BackupCreate, AMissingFolderFailsAndCreatesNothing) {
  const fs::path target = out_ / "missing" / "x.tavobackup";
  auto summary = backup::create_backup(store(), target, std::nullopt, "1", at(12, 0));
  ASSERT_FALSE(summary);
  const BackupError* error = summary.error().backup();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, BackupError::Kind::IoFailed);
  EXPECT_NE(error->text.find("No such file or directory"), std::string::npos) << error->text;
  EXPECT_FALSE(fs::exists(out_ / "missing"));
  EXPECT_TRUE(work_folders().empty());
}

TEST_F(BackupCreate, TheDestinationIsReplacedOnlyWhole) {
  const fs::path target = out_ / "same.tavobackup";
  ASSERT_TRUE(tavo_core::file_io::write_atomically(target, "earlier backup"));
  ASSERT_TRUE(backup::create_backup(store(), target, std::nullopt, "1", at(12, 0)));
  EXPECT_TRUE(backup::decode_backup_file(*tavo_core::file_io::read_file(target)));
  EXPECT_EQ(names_in(out_), std::vector<std::string>{"same.tavobackup"});

  // A move that fails (a folder in the way) leaves what was there and no temporary.
  const fs::path blocked = out_ / "blocked.tavobackup";
  fs::create_directories(blocked / "inside");
  auto failed = backup::create_backup(store(), blocked, std::nullopt, "1", at(12, 0));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().backup()->kind, BackupError::Kind::IoFailed);
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));
  auto names = names_in(out_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"blocked.tavobackup", "same.tavobackup"}));
  EXPECT_TRUE(work_folders().empty());
}

TEST_F(BackupCreate, NoRandomDataMeansNoBackup) {
  const fs::path target = out_ / "never.tavobackup";
  backup::ScopedRandomSource failing(&failing_source);
  auto summary = backup::create_backup(store(), target, std::string("pw"), "1", at(12, 0));
  ASSERT_FALSE(summary);
  EXPECT_EQ(*summary.error().backup(),
            BackupError(BackupCryptoError{BackupCryptoError::Kind::RandomGenerationFailed, -1}));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(work_folders().empty());
  // A plain backup needs no random data for its payload.
  EXPECT_TRUE(backup::create_backup(store(), target, std::nullopt, "1", at(12, 0)));
}

TEST_F(BackupCreate, AStoreWithoutAFileHasNothingToBackUp) {
  auto memory = zarvo_graph::sqlite::Connection::open_memory();
  ASSERT_TRUE(memory);
  Store in_memory(std::nullopt, std::move(*memory), testing::berlin());
  auto summary = backup::create_backup(in_memory, out_ / "x.tavobackup", std::nullopt, "1", at(12, 0));
  ASSERT_FALSE(summary);
  EXPECT_EQ(*summary.error().backup(), BackupError(BackupError::Kind::NoStoreUrl));
  EXPECT_TRUE(names_in(out_).empty());
}

TEST_F(BackupCreate, TheWriterIsTheBackupOfTheAutomaticRun) {
  fill();
  backup::FileBackupWriter writer;
  auto path = backup::create_automatic_backup(store(), out_, std::nullopt, 5, "1", at(12, 0), writer);
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(path->filename(), "Tavo-2025-03-07-130000.tavobackup");
  EXPECT_EQ(read_with_python(*path, "")["counts"]["time_entry"], 2);
}

}  // namespace
}  // namespace tavo_storage
