#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "state_fixture.hpp"
#include "tavo_app/orchestrator/backup.hpp"
#include "tavo_app/persisted/persisted_runtime.hpp"
#include "tavo_app/secrets/secret_store.hpp"
#include "tavo_app/state/backups_part.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/backup/file_format.hpp"
#include "tavo_core/file_io.hpp"

namespace tavo_app::testing {
namespace {

namespace fs = std::filesystem;
namespace backup = orchestrator::backup;

class AutoBackup : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    clock->set(*Instant::from_civil(2025, 3, 14, 9, 26, 53));
    set_settings([](settings::AppSettings& s) {
      s.backup.auto_enabled = true;
      s.backup.interval_days = 1;
      s.backup.folder.reset();
    });
  }
  void last_backup(std::optional<Instant> at) {
    state->update_runtime([&](state::PersistedRuntime& r) { r.last_backup_at = at; });
  }
  std::optional<Instant> last() { return state->lock_runtime()->runtime.last_backup_at; }
  std::optional<ipc::BackupFailure> failure() { return state->lock_backups()->backup_failure; }
  std::size_t files_in(const fs::path& folder) {
    std::error_code ignored;
    if (!fs::is_directory(folder, ignored)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
  fs::path own_folder() const { return paths.backups_dir(); }
};

TEST_F(AutoBackup, TheFirstRunWritesIntoTavosOwnFolder) {
  ASSERT_FALSE(fs::exists(own_folder()));
  tavo_core::log::Capture log;
  const auto outcome = backup::run_auto_backup(*state);
  const auto* written = std::get_if<backup::Written>(&outcome);
  ASSERT_NE(written, nullptr);
  // 09:26:53 UTC is 10:26:53 in Berlin.
  EXPECT_EQ(written->path, own_folder() / "Tavo-2025-03-14-102653.tavobackup");
  EXPECT_TRUE(tavo_storage::backup::decode_backup_file(*tavo_core::file_io::read_file(written->path)));
  EXPECT_EQ(last(), clock->utc_now());
  EXPECT_TRUE(log.contains(tavo_core::log::Level::info, backup::kLogTarget, "auto backup written: "));
  EXPECT_FALSE(state->lock_backups()->busy());
}

TEST_F(AutoBackup, TheIntervalCountsWholeDaysOfAtLeastOne) {
  for (const int interval : {0, -1, 1}) {
    set_settings([&](settings::AppSettings& s) { s.backup.interval_days = interval; });
    last_backup(*clock->utc_now().plus_seconds(-(24 * 3600 - 60)));
    EXPECT_TRUE(std::holds_alternative<backup::NothingAttempted>(backup::run_auto_backup(*state))) << interval;
    last_backup(*clock->utc_now().plus_seconds(-24 * 3600));
    EXPECT_TRUE(std::holds_alternative<backup::Written>(backup::run_auto_backup(*state))) << interval;
  }
  // A clock set back before the last backup: not due.
  last_backup(*clock->utc_now().plus_seconds(3600));
  EXPECT_TRUE(std::holds_alternative<backup::NothingAttempted>(backup::run_auto_backup(*state)));
  // Switched off: nothing.
  last_backup(std::nullopt);
  set_settings([](settings::AppSettings& s) { s.backup.auto_enabled = false; });
  EXPECT_TRUE(std::holds_alternative<backup::NothingAttempted>(backup::run_auto_backup(*state)));
}

TEST_F(AutoBackup, AChosenFolderIsUsedAsGivenAndNeverCreated) {
  const fs::path chosen = dir.path() / "chosen";
  state->lock_backups()->backup_failure = ipc::BackupFailure{clock->utc_now(), "earlier"};
  set_settings([&](settings::AppSettings& s) { s.backup.folder = chosen.string(); });
  tavo_core::log::Capture log;
  EXPECT_TRUE(std::holds_alternative<backup::NothingAttempted>(backup::run_auto_backup(*state)));
  EXPECT_TRUE(log.contains(tavo_core::log::Level::warn, backup::kLogTarget, "auto backup: folder not reachable — skipped"));
  EXPECT_FALSE(fs::exists(chosen));
  EXPECT_FALSE(failure());  // a run that does not fail clears the earlier failure
  EXPECT_FALSE(last());

  fs::create_directories(chosen);
  EXPECT_TRUE(std::holds_alternative<backup::Written>(backup::run_auto_backup(*state)));
  EXPECT_EQ(files_in(chosen), 1u);

  // Only spaces: Tavo's own folder.
  last_backup(std::nullopt);
  set_settings([](settings::AppSettings& s) { s.backup.folder = "   "; });
  EXPECT_TRUE(std::holds_alternative<backup::Written>(backup::run_auto_backup(*state)));
  EXPECT_EQ(files_in(own_folder()), 1u);
}

TEST_F(AutoBackup, ADefaultFolderThatCannotBeMadeIsAFailure) {
  fs::create_directories(paths.data_dir);
  ASSERT_TRUE(tavo_core::file_io::write_atomically(own_folder(), "a file in the way"));
  const auto outcome = backup::run_auto_backup(*state);
  const auto* failed = std::get_if<backup::Failed>(&outcome);
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(failed->message.starts_with("Operation failed: ")) << failed->message;
  ASSERT_TRUE(failure());
  EXPECT_EQ(failure()->message, failed->message);
  EXPECT_EQ(failure()->at, clock->utc_now());
}

TEST_F(AutoBackup, ASealedBackupNeverLogsThePassword) {
  const std::string password = "Pferd-Batterie-7";
  ASSERT_TRUE(secrets::write_backup_password(state->services().secrets, password));
  tavo_core::log::Capture log;
  const auto outcome = backup::run_auto_backup(*state);
  const auto* written = std::get_if<backup::Written>(&outcome);
  ASSERT_NE(written, nullptr);
  auto decoded = tavo_storage::backup::decode_backup_file(*tavo_core::file_io::read_file(written->path));
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->first.encrypted);
  for (const auto& record : log.records()) EXPECT_EQ(record.message.find(password), std::string::npos) << record.message;
}

TEST_F(AutoBackup, ACredentialStoreFailureWritesNoBackup) {
  ScopedEnv store_kind{"TAVO_SECRET_STORE", std::nullopt};
  ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=") + (dir.path() / "no-bus").string()};
  state = load();
  ASSERT_TRUE(state);
  set_settings([](settings::AppSettings& s) { s.backup.auto_enabled = true; });
  tavo_core::log::Capture log;
  const auto outcome = backup::run_auto_backup(*state);
  ASSERT_TRUE(std::holds_alternative<backup::Failed>(outcome));
  EXPECT_TRUE(log.contains(tavo_core::log::Level::error, backup::kLogTarget,
                           "auto backup failed: backup password not readable"));
  EXPECT_TRUE(failure());
  EXPECT_EQ(files_in(own_folder()), 0u);
}

TEST_F(AutoBackup, OverlappingRunsKeepTheStatusBusyUntilTheLastEnds) {
  {
    backup::BusyGuard first(*state);
    {
      backup::BusyGuard second(*state);
      EXPECT_TRUE(state->lock_backups()->busy());
    }
    EXPECT_TRUE(state->lock_backups()->busy());
  }
  EXPECT_FALSE(state->lock_backups()->busy());
}

}  // namespace
}  // namespace tavo_app::testing
