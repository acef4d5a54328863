#pragma once
// StoreError: the one error type of every application-store operation. Each error has a fixed
// display text (English, German for backup and import failures) for logs and as the fallback
// the user sees; a few also carry a translation key with arguments for the user's language.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "tavo_core/result.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/sqlite_error.hpp"

namespace tavo_storage {

// A catalogue key and the texts that fill its placeholders in order.
struct LocaleKey {
  std::string key;
  std::vector<std::string> args;
  friend bool operator==(const LocaleKey&, const LocaleKey&) = default;
};

// Input checks before a write.
struct ValidationError {
  enum class Kind {
    MissingField,
    FieldTooLong,
    ClientNotFound,
    ProjectNotFound,
    ProjectDoesNotBelongToClient,
    DuplicateClientName,
    DuplicateProjectName,
    DuplicateWebhookName,
    InvalidTimeRange,
    DurationTooLong,
    StartTimeInFuture,
    OverlappingTimeEntries,
    InvalidUrl,
    HttpsRequired,
    InvalidText,
    InvalidCurrencyCode,
  };

  Kind kind = Kind::MissingField;
  std::string field;             // MissingField, FieldTooLong, InvalidText
  std::uint32_t max_chars = 0;   // FieldTooLong

  ValidationError(Kind k) : kind(k) {}  // NOLINT(google-explicit-constructor)
  static ValidationError missing_field(std::string field);
  static ValidationError field_too_long(std::string field, std::uint32_t max_chars);
  // Bytes that are not UTF-8 (a stray byte, a cut sequence, an encoded surrogate).
  static ValidationError invalid_text(std::string field);

  std::string message() const;
  friend bool operator==(const ValidationError&, const ValidationError&) = default;
};

struct TimeEntryError {
  enum class Kind { NotFound, InvalidDuration, OverlappingEntries, ClientOrProjectNotFound, ValidationFailed };

  Kind kind = Kind::NotFound;
  std::string text;  // ValidationFailed

  TimeEntryError(Kind k) : kind(k) {}  // NOLINT(google-explicit-constructor)
  static TimeEntryError validation_failed(std::string text);

  std::string message() const;
  friend bool operator==(const TimeEntryError&, const TimeEntryError&) = default;
};

enum class ClientError { NotFound, HasActiveProjects, HasTimeEntries, CannotPermanentlyDeleteActive, Internal };
// The reserved internal project is protected through ClientError::Internal; there is no
// project variant for it.
enum class ProjectError { NotFound, ClientNotFound, HasTimeEntries, CannotPermanentlyDeleteActive };
enum class WebhookError { NotFound };

std::string_view message(ClientError e);
std::string_view message(ProjectError e);
std::string_view message(WebhookError e);

// Faults of a backup file's framing.
enum class ArchiveError { BadMagic, Truncated, HeaderDecodeFailed, EncodeFailed };
std::string_view message(ArchiveError e);

struct BackupCryptoError {
  enum class Kind { KeyDerivationFailed, EmptyPassword, DecryptionFailed, RandomGenerationFailed };
  Kind kind = Kind::DecryptionFailed;
  std::int32_t code = 0;  // KeyDerivationFailed, RandomGenerationFailed

  std::string message() const;
  friend bool operator==(const BackupCryptoError&, const BackupCryptoError&) = default;
};

// Backup, restore and import failures; display texts are German.
struct BackupError {
  enum class Kind {
    NoStoreUrl,
    PasswordRequired,
    WrongPassword,
    IoFailed,
    Archive,
    Crypto,
    UnsupportedPayload,
    UnknownCoreDataModel,
  };

  Kind kind = Kind::NoStoreUrl;
  std::string text;                                  // IoFailed, UnknownCoreDataModel
  ArchiveError archive = ArchiveError::BadMagic;     // Archive
  BackupCryptoError crypto;                          // Crypto

  BackupError(Kind k) : kind(k) {}  // NOLINT(google-explicit-constructor)
  BackupError(ArchiveError e) : kind(Kind::Archive), archive(e) {}  // NOLINT(google-explicit-constructor)
  BackupError(BackupCryptoError e) : kind(Kind::Crypto), crypto(e) {}  // NOLINT(google-explicit-constructor)
  static BackupError io_failed(std::string message);
  static BackupError unknown_core_data_model(std::string model);

  std::string message() const;
  friend bool operator==(const BackupError&, const BackupError&) = default;
};

// A file-system failure: the operating system's error, or a text of its own (an error of
// kind "other").
struct IoError {
  std::error_code code;
  std::string text;

  std::string message() const { return text.empty() ? code.message() : text; }
};

class StoreError {
 public:
  enum class Kind { Sqlite, Io, Validation, TimeEntry, Client, Project, Webhook, Backup, InvoicedLocked, Corrupt, NewerStore };

  // Failures of the layers below convert implicitly, so store code hands them on unchanged.
  StoreError(zarvo_graph::sqlite::SqliteError e);  // NOLINT(google-explicit-constructor)
  // A refusal of the suite side travels in the database-error variant.
  StoreError(zarvo_graph::GraphError e);  // NOLINT(google-explicit-constructor)
  StoreError(std::error_code e);          // NOLINT(google-explicit-constructor)
  StoreError(IoError e);                  // NOLINT(google-explicit-constructor)
  StoreError(ValidationError e);          // NOLINT(google-explicit-constructor)
  StoreError(TimeEntryError e);           // NOLINT(google-explicit-constructor)
  StoreError(ClientError e);              // NOLINT(google-explicit-constructor)
  StoreError(ProjectError e);             // NOLINT(google-explicit-constructor)
  StoreError(WebhookError e);             // NOLINT(google-explicit-constructor)
  StoreError(BackupError e);              // NOLINT(google-explicit-constructor)
  StoreError(ValidationError::Kind k) : StoreError(ValidationError(k)) {}  // NOLINT
  StoreError(TimeEntryError::Kind k) : StoreError(TimeEntryError(k)) {}    // NOLINT
  StoreError(BackupError::Kind k) : StoreError(BackupError(k)) {}          // NOLINT

  // An I/O error of kind "other" with its own text.
  static StoreError io_other(std::string text);
  static StoreError invoiced_locked();
  static StoreError corrupt(std::string message);
  // The identifier of a migration this build does not know.
  static StoreError newer_store(std::string migration);

  Kind kind() const;
  // The wrapped value of the matching variant, else nullptr.
  const zarvo_graph::sqlite::SqliteError* sqlite_error() const;
  const zarvo_graph::GraphError* graph_error() const;  // Sqlite carrying a suite error
  const IoError* io_error() const;
  const ValidationError* validation() const;
  const TimeEntryError* time_entry() const;
  const ClientError* client() const;
  const ProjectError* project() const;
  const WebhookError* webhook() const;
  const BackupError* backup() const;
  // The payload text of Corrupt and NewerStore; empty otherwise.
  std::string_view text() const;

  // The display text.
  std::string message() const;
  // The translation key and its arguments, or nothing when the user sees the display text.
  std::optional<LocaleKey> locale_key() const;

 private:
  struct InvoicedLocked {};
  struct Corrupt { std::string text; };
  struct NewerStore { std::string migration; };
  using Payload = std::variant<zarvo_graph::sqlite::SqliteError, zarvo_graph::GraphError, IoError, ValidationError,
                               TimeEntryError, ClientError, ProjectError, WebhookError, BackupError, InvoicedLocked,
                               Corrupt, NewerStore>;
  explicit StoreError(Payload p) : payload_(std::move(p)) {}
  Payload payload_;
};

std::ostream& operator<<(std::ostream& out, const StoreError& error);

template <class T>
using StoreResult = tavo_core::Result<T, StoreError>;
using StoreStatus = tavo_core::Result<void, StoreError>;

}  // namespace tavo_storage
