#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "state_fixture.hpp"
#include "tavo_app/commands/backup_commands.hpp"
#include "tavo_app/persisted/persisted_runtime.hpp"
#include "tavo_app/secrets/secret_store.hpp"
#include "tavo_app/state/backups_part.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/backup/file_format.hpp"

namespace tavo_app::testing {
namespace {

namespace fs = std::filesystem;
namespace data = commands::data;

// Answers each dialog with the next path of its list (none: cancelled) and keeps the requests.
class ScriptedDialogs final : public data::BackupDialogHost {
 public:
  std::optional<fs::path> choose(const data::BackupDialogRequest& request) override {
    requests.push_back(request);
    if (answers.empty()) return std::nullopt;
    auto next = answers.front();
    answers.erase(answers.begin());
    return next;
  }
  std::vector<std::optional<fs::path>> answers;
  std::vector<data::BackupDialogRequest> requests;
};

class BackupCommands : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    clock->set(*Instant::from_civil(2025, 3, 14, 9, 26, 53));
    add_project("Site");
  }
  std::string read_header(const fs::path& file) {
    auto bytes = tavo_core::file_io::read_file(file);
    EXPECT_TRUE(bytes);
    auto decoded = tavo_storage::backup::decode_backup_file(*bytes);
    EXPECT_TRUE(decoded);
    return decoded && decoded->first.encrypted ? "sealed" : "plain";
  }
  ScriptedDialogs dialogs;
};

TEST_F(BackupCommands, AManualBackupGoesWhereTheUserSaysWithTheExtensionAdded) {
  struct Case {
    const char* chosen;
    const char* written;
  };
  const Case cases[] = {{"Archiv.TAVOBACKUP", "Archiv.TAVOBACKUP"},
                        {"Archiv.txt", "Archiv.txt.tavobackup"},
                        {"Archiv", "Archiv.tavobackup"}};
  for (const auto& c : cases) {
    dialogs.answers = {dir.path() / c.chosen};
    auto done = data::backup_create(*state, dialogs);
    ASSERT_TRUE(done) << done.error();
    ASSERT_TRUE(*done);
    EXPECT_EQ(**done, (dir.path() / c.written).string());
    EXPECT_EQ(read_header(**done), "plain");
  }
  const auto& request = dialogs.requests.front();
  EXPECT_EQ(request.kind, data::BackupDialogRequest::Kind::Save);
  EXPECT_EQ(request.title, "Create Backup");
  EXPECT_EQ(request.suggested_name, "Tavo-2025-03-14.tavobackup");
  EXPECT_TRUE(request.backup_filter);
  EXPECT_EQ(state->lock_runtime()->runtime.last_backup_at, clock->utc_now());
  EXPECT_FALSE(state->lock_backups()->busy());

  // Cancelled: nothing written, nothing recorded.
  dialogs.answers = {std::nullopt};
  auto cancelled = data::backup_create(*state, dialogs);
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(*cancelled);
}

TEST_F(BackupCommands, ThePasswordSealsLaterBackupsAndAnEmptyOneRemovesIt) {
  tavo_core::log::Capture log;
  ASSERT_TRUE(data::backup_set_password(*state, std::string("Geheim-Pferd")));
  dialogs.answers = {dir.path() / "sealed", dir.path() / "plain"};
  auto sealed = data::backup_create(*state, dialogs);
  ASSERT_TRUE(sealed && *sealed);
  EXPECT_EQ(read_header(**sealed), "sealed");
  ASSERT_TRUE(data::backup_set_password(*state, std::string()));
  auto plain = data::backup_create(*state, dialogs);
  ASSERT_TRUE(plain && *plain);
  EXPECT_EQ(read_header(**plain), "plain");
  for (const auto& record : log.records()) EXPECT_EQ(record.message.find("Geheim-Pferd"), std::string::npos);
}

TEST_F(BackupCommands, TheSuggestedNameIsTheLocalDate) {
  ScopedEnv zone{"TZ", std::string("Pacific/Kiritimati")};
  state = load();
  // 10:30 UTC is 00:30 of the next day at UTC+14.
  clock->set(*Instant::from_civil(2025, 3, 14, 10, 30, 0));
  dialogs.answers = {std::nullopt};
  ASSERT_TRUE(data::backup_create(*state, dialogs));
  EXPECT_EQ(dialogs.requests.back().suggested_name, "Tavo-2025-03-15.tavobackup");
}

TEST_F(BackupCommands, APickedFileShowsItsHeaderAndElevenBytesAreNoBackup) {
  dialogs.answers = {dir.path() / "one.tavobackup"};
  ASSERT_TRUE(data::backup_create(*state, dialogs));
  dialogs.answers = {dir.path() / "one.tavobackup"};
  auto info = data::backup_pick_file(*state, dialogs);
  ASSERT_TRUE(info && *info);
  EXPECT_FALSE((*info)->encrypted);
  EXPECT_EQ((*info)->source, ipc::BackupSource::tavo);
  EXPECT_EQ((*info)->summary.clients, query_int("SELECT COUNT(*) FROM client"));

  ASSERT_TRUE(tavo_core::file_io::write_atomically(dir.path() / "short.tavobackup", "TAVOBK02\x00\x00\x00"));
  dialogs.answers = {dir.path() / "short.tavobackup"};
  auto refused = data::backup_pick_file(*state, dialogs);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "This file is not a Tavo backup or it is damaged.");
}

TEST_F(BackupCommands, ARestoreBringsTheDataBackAndRefusesWhatItCannotTake) {
  dialogs.answers = {dir.path() / "one.tavobackup"};
  ASSERT_TRUE(data::backup_set_password(*state, std::string("pw")));
  ASSERT_TRUE(data::backup_create(*state, dialogs));
  const std::string later = add_project("Later", "Other");
  data::EngineRestorer restorer;

  auto no_password = data::backup_restore(*state, restorer, dir.path() / "one.tavobackup", std::string());
  ASSERT_FALSE(no_password);
  EXPECT_EQ(no_password.error(), "This backup is encrypted — please enter the password.");
  auto folder = data::backup_restore(*state, restorer, dir.path(), std::string("pw"));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Operation failed: " + dir.path().string());
  state->install_gate().lock()->installing = true;
  auto installing = data::backup_restore(*state, restorer, dir.path() / "one.tavobackup", std::string("pw"));
  ASSERT_FALSE(installing);
  EXPECT_EQ(installing.error(), "Tavo is installing an update. Try again after it restarts.");
  state->install_gate().lock()->installing = false;
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM project WHERE id = '" + later + "'"), 1);

  auto restored = data::backup_restore(*state, restorer, dir.path() / "one.tavobackup", std::string("pw"));
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM project WHERE id = '" + later + "'"), 0);
  EXPECT_FALSE(state->lock_backups()->busy());
  // The store takes writes again.
  add_project("After");
}

TEST_F(BackupCommands, AChosenFolderIsRememberedAndCancellingKeepsTheOldOne) {
  fs::create_directories(dir.path() / "auto");
  dialogs.answers = {dir.path() / "auto", std::nullopt};
  auto chosen = data::backup_choose_folder(*state, dialogs);
  ASSERT_TRUE(chosen && *chosen);
  EXPECT_EQ(state->settings().backup.folder, (dir.path() / "auto").string());
  auto saved = tavo_core::file_io::read_file(paths.settings_file());
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->find((dir.path() / "auto").string()), std::string::npos);
  EXPECT_EQ(dialogs.requests.back().kind, data::BackupDialogRequest::Kind::PickFolder);
  auto cancelled = data::backup_choose_folder(*state, dialogs);
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(*cancelled);
  EXPECT_EQ(state->settings().backup.folder, (dir.path() / "auto").string());
}

}  // namespace
}  // namespace tavo_app::testing
