#include "tavo_storage/error.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tavo_storage {
namespace {

using VK = ValidationError::Kind;

struct Case {
  StoreError error;
  std::string message;
  std::optional<LocaleKey> key;
};

TEST(StoreErrorTest, DisplayTextsAndTranslationKeys) {
  const std::string model_sentence =
      "unbekanntes Core-Data-Modell (Model 9) — Import abgebrochen, bestehender Stand bleibt unverändert";
  const std::vector<Case> cases = {
      {zarvo_graph::sqlite::SqliteError{SQLITE_BUSY, SQLITE_BUSY, "database is locked"}, "database error: database is locked",
       std::nullopt},
      {StoreError::corrupt("bad page"), "database error: bad page", std::nullopt},
      {StoreError(std::make_error_code(std::errc::permission_denied)), "I/O error: Permission denied", std::nullopt},
      {StoreError::io_other("store has tables but no grdb_migrations (foreign or incompatible schema)"),
       "I/O error: store has tables but no grdb_migrations (foreign or incompatible schema)", std::nullopt},
      {ValidationError::missing_field("Client name"), "Client name is required", std::nullopt},
      {ValidationError::field_too_long("Project name", 100), "Project name is too long (maximum 100 characters)",
       std::nullopt},
      {VK::DuplicateClientName, "A client with this name already exists", std::nullopt},
      {VK::StartTimeInFuture, "Start time cannot be in the future", LocaleKey{"entry.error.startInFuture", {}}},
      {VK::OverlappingTimeEntries, "Time entry overlaps with existing entries", LocaleKey{"entry.error.overlap", {}}},
      {TimeEntryError::Kind::OverlappingEntries, "Overlapping time entries", std::nullopt},
      {TimeEntryError::validation_failed("Time entry has no start time"),
       "Validation failed: Time entry has no start time", std::nullopt},
      {ClientError::Internal, "Intern is Tavo's own area and cannot be changed or deleted",
       LocaleKey{"internal.error.protected", {}}},
      {ClientError::HasTimeEntries, "Cannot delete client with time entries", std::nullopt},
      {ProjectError::ClientNotFound, "Client not found", std::nullopt},
      {WebhookError::NotFound, "Webhook not found", std::nullopt},
      {StoreError::invoiced_locked(), "Invoiced — read-only", LocaleKey{"entry.invoiced.locked", {}}},
      {StoreError::newer_store("v9_future"),
       "the data store was written by a newer Tavo (migration v9_future) — update Tavo to open it",
       LocaleKey{"store.error.newer", {}}},
      {BackupError::Kind::NoStoreUrl, "Kein Datenspeicher gefunden.", LocaleKey{"backup.error.noStore", {}}},
      {BackupError::Kind::PasswordRequired, "Dieses Backup ist verschlüsselt — bitte Passwort eingeben.",
       LocaleKey{"backup.error.passwordRequired", {}}},
      {BackupError::io_failed("disk full"), "Vorgang fehlgeschlagen: disk full",
       LocaleKey{"backup.error.ioFailed", {"disk full"}}},
      {BackupError(ArchiveError::Truncated), "truncated", LocaleKey{"backup.error.unsupported", {}}},
      {BackupError(BackupCryptoError{BackupCryptoError::Kind::EmptyPassword, 0}), "empty password",
       LocaleKey{"backup.error.wrongPassword", {}}},
      {BackupError(BackupCryptoError{BackupCryptoError::Kind::KeyDerivationFailed, 3}), "key derivation failed (3)",
       LocaleKey{"backup.error.wrongPassword", {}}},
      {BackupError(BackupCryptoError{BackupCryptoError::Kind::RandomGenerationFailed, -5}),
       "Could not generate secure random data (error -5) — the backup was not created.",
       LocaleKey{"backup.error.randomFailed", {"-5"}}},
      {BackupError::Kind::UnsupportedPayload, "Vorgang fehlgeschlagen: unbekanntes Backup-Format",
       LocaleKey{"backup.error.unsupported", {}}},
      {BackupError::unknown_core_data_model("Model 9"), "Vorgang fehlgeschlagen: " + model_sentence,
       LocaleKey{"backup.error.ioFailed", {model_sentence}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.locale_key(), c.key) << c.message;
  }
}

TEST(StoreErrorTest, SuiteRefusalTravelsAsDatabaseError) {
  StoreError e(zarvo_graph::GraphError::store_unavailable("Katalog-Datenquelle nicht verfügbar."));
  EXPECT_EQ(e.kind(), StoreError::Kind::Sqlite);
  ASSERT_NE(e.graph_error(), nullptr);
  EXPECT_EQ(e.message(), "database error: store unavailable: Katalog-Datenquelle nicht verfügbar.");
  EXPECT_FALSE(e.locale_key());
}

}  // namespace
}  // namespace tavo_storage
