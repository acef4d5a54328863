#include "tavo_app/commands/backup_restore.hpp"

#include <gtest/gtest.h>

#include "state_fixture.hpp"
#include "tavo_app/secrets/secret_store.hpp"
#include "tavo_core/log.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_app::testing {
namespace {

namespace data = services::data;

// A restore that changes the live store the way a test says, then reports.
class FakeRestorer final : public data::BackupRestorer {
 public:
  tavo_storage::StoreResult<data::RestoreReport> restore_backup(const tavo_storage::Store&,
                                                                const std::filesystem::path& path,
                                                                const std::optional<std::string>& password,
                                                                Instant) override {
    ++calls;
    seen_path = path;
    seen_password = password;
    if (change) change();
    if (failure) return tavo_core::err(*failure);
    data::RestoreReport report;
    report.source = ipc::BackupSource::macos;
    return report;
  }
  int calls = 0;
  std::filesystem::path seen_path;
  std::optional<std::string> seen_password;
  std::function<void()> change;
  std::optional<tavo_storage::StoreError> failure;
};

class DataHelpers : public StateFixture {
 protected:
  void add(const std::string& id, int hour) {
    exec("INSERT INTO time_entry (id, entry_description, start_time, end_time, duration, is_running) VALUES ('" + id +
         "', 'x', '2025-03-07 " + fmt::format("{:02}", hour) + ":00:00.000', '2025-03-07 " +
         fmt::format("{:02}", hour) + ":30:00.000', 30, 0)");
  }
  FakeRestorer restorer;
};

TEST_F(DataHelpers, TheEntryIdsComeNewestFirstAndAFailedReadIsAFailure) {
  add("a", 8);
  add("b", 10);
  add("c", 9);
  EXPECT_EQ(*data::snapshot_entries(store()), (std::vector<std::string>{"b", "c", "a"}));

  exec("ALTER TABLE time_entry RENAME TO time_entry_gone");
  tavo_core::log::Capture capture;
  EXPECT_FALSE(data::snapshot_entries(store()));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_app::services::data", "entry ids not read: "));
}

TEST_F(DataHelpers, ARestoreReportsTheEntriesItRemoved) {
  add("a", 8);
  add("b", 9);
  add("c", 10);
  restorer.change = [&] {
    exec("DELETE FROM time_entry WHERE id IN ('a', 'c')");
    add("new", 11);
  };
  auto outcome = data::restore_with_entry_diff(restorer, store(), "/backups/x.tavobackup", "pw", clock->utc_now());
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(outcome->gone, (std::vector<std::string>{"c", "a"}));
  EXPECT_TRUE(outcome->gone_known);
  EXPECT_EQ(outcome->report.source, ipc::BackupSource::macos);
  EXPECT_EQ(restorer.seen_path, "/backups/x.tavobackup");
  EXPECT_EQ(restorer.seen_password, "pw");

  restorer.change = [&] { add("more", 12); };
  auto added = data::restore_with_entry_diff(restorer, store(), "x", std::nullopt, clock->utc_now());
  ASSERT_TRUE(added);
  EXPECT_TRUE(added->gone.empty());
}

// A list that could not be read must never read as "everything is gone" (nor as "nothing was
// there"): the callers turn the list into deletions in the suite store.
TEST_F(DataHelpers, UnreadableEntriesNeverBecomeAListOfRemovals) {
  add("a", 8);
  restorer.change = [&] { exec("ALTER TABLE time_entry RENAME TO time_entry_gone"); };
  auto after_failed = data::restore_with_entry_diff(restorer, store(), "x", std::nullopt, clock->utc_now());
  ASSERT_TRUE(after_failed);
  EXPECT_FALSE(after_failed->gone_known);
  EXPECT_TRUE(after_failed->gone.empty());

  // Now the list before cannot be read: nothing is restored.
  restorer.calls = 0;
  restorer.change = nullptr;
  auto before_failed = data::restore_with_entry_diff(restorer, store(), "x", std::nullopt, clock->utc_now());
  EXPECT_FALSE(before_failed);
  EXPECT_EQ(restorer.calls, 0);
}

TEST_F(DataHelpers, TheRestoresErrorComesBackUnchanged) {
  restorer.failure = tavo_storage::StoreError(tavo_storage::BackupError::Kind::WrongPassword);
  auto failed = data::restore_with_entry_diff(restorer, store(), "x", "bad", clock->utc_now());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), restorer.failure->message());
}

TEST(BackupExtension, KeptInAnyCaseElseAppended) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/home/u/Tavo-2025-03-07.tavobackup", "/home/u/Tavo-2025-03-07.tavobackup"},
      {"/home/u/Tavo.TAVOBACKUP", "/home/u/Tavo.TAVOBACKUP"},
      {"/home/u/Tavo", "/home/u/Tavo.tavobackup"},
      {"/home/u/notes.txt", "/home/u/notes.txt.tavobackup"},
      {"/home/u/.tavobackup", "/home/u/.tavobackup.tavobackup"},
      {"/home/u/archive.tavobackup.bak", "/home/u/archive.tavobackup.bak.tavobackup"},
      {"relative", "relative.tavobackup"},
  };
  for (const auto& c : cases) EXPECT_EQ(data::ensure_backup_extension(c.path), c.expected) << c.path;
}

TEST(BackupFileView, CopiesTheHeaderAndNamesTheSource) {
  tavo_storage::backup::BackupFileInfo read;
  read.path = std::filesystem::path("/tmp/bad\xff" "name.tavobackup");
  read.header.encrypted = true;
  read.header.summary.clients = 2;
  read.header.summary.entries = 7;
  read.header.summary.model_version = "tavo-sqlite-1";
  read.needs_conversion = true;
  const auto info = data::backup_file_info(read);
  EXPECT_EQ(info.path, "/tmp/bad\xEF\xBF\xBDname.tavobackup");
  EXPECT_TRUE(info.encrypted);
  EXPECT_EQ(info.summary.clients, 2);
  EXPECT_EQ(info.summary.entries, 7);
  EXPECT_EQ(info.summary.model_version, "tavo-sqlite-1");
  EXPECT_EQ(info.source, ipc::BackupSource::macos);
  read.needs_conversion = false;
  EXPECT_EQ(data::backup_file_info(read).source, ipc::BackupSource::tavo);
}

// A memory backend whose writes can fail for one webhook.
class FlakyBackend final : public secrets::SecretBackend {
 public:
  secrets::BackendResult<std::optional<std::string>> read(std::string_view service, std::string_view account) override {
    if (account == "read-fails") return tavo_core::err(secrets::BackendFailure{"read", "locked"});
    return inner_->read(service, account);
  }
  secrets::BackendResult<void> write(std::string_view service, std::string_view account,
                                     std::string_view secret) override {
    if (account == "write-fails") return tavo_core::err(secrets::BackendFailure{"write", "locked"});
    return inner_->write(service, account, secret);
  }
  secrets::BackendResult<void> remove(std::string_view service, std::string_view account) override {
    return inner_->remove(service, account);
  }

 private:
  std::unique_ptr<secrets::SecretBackend> inner_ = secrets::make_memory_backend();
};

TEST(ImportedWebhookSecrets, StoredKeptSkippedOrNamed) {
  auto backing = secrets::Secrets::with_backend(secrets::SecretStore::Kind::memory, std::make_unique<FlakyBackend>());
  const secrets::WebhookSecretStore store(backing);
  ASSERT_TRUE(store.set("has-one", "old"));
  tavo_core::log::Capture capture;
  const auto outcome = data::store_imported_webhook_secrets(
      store, {{"new", "s1"}, {"has-one", "s2"}, {"", "s3"}, {"empty", ""}, {"write-fails", "s4"}, {"read-fails", "s5"},
              {"new-2", "s6"}});
  EXPECT_EQ(outcome.stored, 2u);
  EXPECT_EQ(outcome.kept, 1u);
  EXPECT_EQ(outcome.not_stored, (std::vector<std::string>{"write-fails", "read-fails"}));
  EXPECT_EQ(*store.get("new"), "s1");
  EXPECT_EQ(*store.get("has-one"), "old");
  EXPECT_EQ(*store.get("empty"), std::nullopt);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_app::services::data",
                               "legacy webhook secret of write-fails not stored: "));
}

TEST(DbTimestamp, TruncatedToMillisecondsOrNull) {
  EXPECT_TRUE(std::holds_alternative<std::monostate>(data::date_to_db_timestamp(std::nullopt)));
  const auto value = data::date_to_db_timestamp(utc(2025, 3, 7, 9, 26, 53, 999'999));
  EXPECT_EQ(std::get<std::string>(value), "2025-03-07 09:26:53.000");
  EXPECT_EQ(std::get<std::string>(data::date_to_db_timestamp(utc(2025, 3, 7, 9, 26, 53, 123'999'999))),
            "2025-03-07 09:26:53.123");
}

TEST_F(DataHelpers, UpdatingColumnsOfARow) {
  exec("INSERT INTO client (id, name) VALUES ('c1', 'Acme')");
  auto connection = store().lock_connection();
  const auto cached = connection->cached_statement_count();
  EXPECT_EQ(*data::update_row_columns(*connection, "client", "c1", {}), 0);
  EXPECT_EQ(connection->cached_statement_count(), cached);

  auto changed = data::update_row_columns(*connection, "client", "c1",
                                          {{"name", std::string("Beta")}, {"hourly_rate", 95.5}});
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_EQ(*changed, 1);
  EXPECT_EQ(**connection->query_text("SELECT name || ' ' || hourly_rate FROM client WHERE id = 'c1'"), "Beta 95.5");
  EXPECT_EQ(*data::update_row_columns(*connection, "client", "nobody", {{"name", std::string("X")}}), 0);
  EXPECT_TRUE(data::update_row_columns(*connection, "client", "c1", {{"zg_org_id", std::monostate{}}}));

  // Names are written into the statement: anything but a plain identifier is refused.
  for (const auto& [table, column] : {std::pair{"client; DROP TABLE client", "name"},
                                      std::pair{"client", "name = 'x', hourly_rate"}, std::pair{"", "name"},
                                      std::pair{"client", "1name"}}) {
    EXPECT_FALSE(data::update_row_columns(*connection, table, "c1", {{column, std::string("x")}})) << table << column;
  }
  EXPECT_EQ(**connection->query_text("SELECT name FROM client WHERE id = 'c1'"), "Beta");
}

TEST_F(DataHelpers, ClearingTheTransientStateDropsThePromptsOnly) {
  hold_prompts();
  state->lock_windows()->last_error = "kept";
  state->clear_transient_state();
  auto prompts = state->lock_prompts();
  auto windows = state->lock_windows();
  EXPECT_FALSE(prompts->recovery || prompts->idle_recovery || prompts->nudge || windows->highlight ||
               windows->onboarding_preselection);
  EXPECT_EQ(windows->last_error, "kept");
}

}  // namespace
}  // namespace tavo_app::testing
