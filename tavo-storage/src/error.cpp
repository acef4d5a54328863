#include "tavo_storage/error.hpp"

#include <fmt/core.h>

#include <utility>

namespace tavo_storage {

ValidationError ValidationError::missing_field(std::string field) {
  ValidationError e(Kind::MissingField);
  e.field = std::move(field);
  return e;
}

ValidationError ValidationError::field_too_long(std::string field, std::uint32_t max_chars) {
  ValidationError e(Kind::FieldTooLong);
  e.field = std::move(field);
  e.max_chars = max_chars;
  return e;
}

ValidationError ValidationError::invalid_text(std::string field) {
  ValidationError e(Kind::InvalidText);
  e.field = std::move(field);
  return e;
}

std::string ValidationError::message() const {
  switch (kind) {
    case Kind::MissingField: return fmt::format("{} is required", field);
    case Kind::FieldTooLong: return fmt::format("{} is too long (maximum {} characters)", field, max_chars);
    case Kind::ClientNotFound: return "Client not found";
    case Kind::ProjectNotFound: return "Project not found";
    case Kind::ProjectDoesNotBelongToClient: return "Project does not belong to the specified client";
    case Kind::DuplicateClientName: return "A client with this name already exists";
    case Kind::DuplicateProjectName: return "A project with this name already exists for this client";
    case Kind::DuplicateWebhookName: return "A webhook with this name already exists";
    case Kind::InvalidTimeRange: return "End time must be after start time";
    case Kind::DurationTooLong: return "Time entry duration cannot exceed 24 hours";
    case Kind::StartTimeInFuture: return "Start time cannot be in the future";
    case Kind::OverlappingTimeEntries: return "Time entry overlaps with existing entries";
    case Kind::InvalidUrl: return "Invalid URL format";
    case Kind::HttpsRequired: return "Webhook URL must use HTTPS";
    case Kind::InvalidText: return fmt::format("{} is not valid UTF-8 text", field);
    case Kind::InvalidCurrencyCode: return "Currency must be a three-letter code such as EUR";
  }
  return {};
}

TimeEntryError TimeEntryError::validation_failed(std::string text) {
  TimeEntryError e(Kind::ValidationFailed);
  e.text = std::move(text);
  return e;
}

std::string TimeEntryError::message() const {
  switch (kind) {
    case Kind::NotFound: return "Time entry not found";
    case Kind::InvalidDuration: return "Invalid duration";
    case Kind::OverlappingEntries: return "Overlapping time entries";
    case Kind::ClientOrProjectNotFound: return "Client or project not found";
    case Kind::ValidationFailed: return "Validation failed: " + text;
  }
  return {};
}

std::string_view message(ClientError e) {
  switch (e) {
    case ClientError::NotFound: return "Client not found";
    case ClientError::HasActiveProjects: return "Cannot delete client with active projects";
    case ClientError::HasTimeEntries: return "Cannot delete client with time entries";
    case ClientError::CannotPermanentlyDeleteActive: return "Cannot permanently delete an active client";
    case ClientError::Internal: return "Intern is Tavo's own area and cannot be changed or deleted";
  }
  return {};
}

std::string_view message(ProjectError e) {
  switch (e) {
    case ProjectError::NotFound: return "Project not found";
    case ProjectError::ClientNotFound: return "Client not found";
    case ProjectError::HasTimeEntries: return "Cannot delete project with time entries";
    case ProjectError::CannotPermanentlyDeleteActive: return "Cannot permanently delete an active project";
  }
  return {};
}

std::string_view message(WebhookError) { return "Webhook not found"; }

std::string_view message(ArchiveError e) {
  switch (e) {
    case ArchiveError::BadMagic: return "bad magic";
    case ArchiveError::Truncated: return "truncated";
    case ArchiveError::HeaderDecodeFailed: return "header decode failed";
    case ArchiveError::EncodeFailed: return "encode failed";
  }
  return {};
}

std::string BackupCryptoError::message() const {
  switch (kind) {
    case Kind::KeyDerivationFailed: return fmt::format("key derivation failed ({})", code);
    case Kind::EmptyPassword: return "empty password";
    case Kind::DecryptionFailed: return "decryption failed";
    case Kind::RandomGenerationFailed:
      return fmt::format("Could not generate secure random data (error {}) — the backup was not created.", code);
  }
  return {};
}

BackupError BackupError::io_failed(std::string message) {
  BackupError e(Kind::IoFailed);
  e.text = std::move(message);
  return e;
}

BackupError BackupError::unknown_core_data_model(std::string model) {
  BackupError e(Kind::UnknownCoreDataModel);
  e.text = std::move(model);
  return e;
}

namespace {

std::string unknown_model_sentence(std::string_view model) {
  return fmt::format("unbekanntes Core-Data-Modell ({}) — Import abgebrochen, bestehender Stand bleibt unverändert",
                     model);
}

}  // namespace

std::string BackupError::message() const {
  switch (kind) {
    case Kind::NoStoreUrl: return "Kein Datenspeicher gefunden.";
    case Kind::PasswordRequired: return "Dieses Backup ist verschlüsselt — bitte Passwort eingeben.";
    case Kind::WrongPassword: return "Passwort falsch oder Datei beschädigt.";
    case Kind::IoFailed: return "Vorgang fehlgeschlagen: " + text;
    case Kind::Archive: return std::string(tavo_storage::message(archive));
    case Kind::Crypto: return crypto.message();
    case Kind::UnsupportedPayload: return "Vorgang fehlgeschlagen: unbekanntes Backup-Format";
    case Kind::UnknownCoreDataModel: return "Vorgang fehlgeschlagen: " + unknown_model_sentence(text);
  }
  return {};
}

StoreError::StoreError(zarvo_graph::sqlite::SqliteError e) : payload_(std::move(e)) {}
StoreError::StoreError(zarvo_graph::GraphError e) : payload_(std::move(e)) {}
StoreError::StoreError(std::error_code e) : payload_(IoError{e, {}}) {}
StoreError::StoreError(IoError e) : payload_(std::move(e)) {}
StoreError::StoreError(ValidationError e) : payload_(std::move(e)) {}
StoreError::StoreError(TimeEntryError e) : payload_(std::move(e)) {}
StoreError::StoreError(ClientError e) : payload_(e) {}
StoreError::StoreError(ProjectError e) : payload_(e) {}
StoreError::StoreError(WebhookError e) : payload_(e) {}
StoreError::StoreError(BackupError e) : payload_(std::move(e)) {}

StoreError StoreError::io_other(std::string text) { return StoreError(IoError{{}, std::move(text)}); }
StoreError StoreError::invoiced_locked() { return StoreError(Payload(InvoicedLocked{})); }
StoreError StoreError::corrupt(std::string message) { return StoreError(Payload(Corrupt{std::move(message)})); }
StoreError StoreError::newer_store(std::string migration) {
  return StoreError(Payload(NewerStore{std::move(migration)}));
}

StoreError::Kind StoreError::kind() const {
  switch (payload_.index()) {
    case 0:
    case 1: return Kind::Sqlite;
    case 2: return Kind::Io;
    case 3: return Kind::Validation;
    case 4: return Kind::TimeEntry;
    case 5: return Kind::Client;
    case 6: return Kind::Project;
    case 7: return Kind::Webhook;
    case 8: return Kind::Backup;
    case 9: return Kind::InvoicedLocked;
    case 10: return Kind::Corrupt;
    default: return Kind::NewerStore;
  }
}

const zarvo_graph::sqlite::SqliteError* StoreError::sqlite_error() const {
  return std::get_if<zarvo_graph::sqlite::SqliteError>(&payload_);
}
const zarvo_graph::GraphError* StoreError::graph_error() const { return std::get_if<zarvo_graph::GraphError>(&payload_); }
const IoError* StoreError::io_error() const { return std::get_if<IoError>(&payload_); }
const ValidationError* StoreError::validation() const { return std::get_if<ValidationError>(&payload_); }
const TimeEntryError* StoreError::time_entry() const { return std::get_if<TimeEntryError>(&payload_); }
const ClientError* StoreError::client() const { return std::get_if<ClientError>(&payload_); }
const ProjectError* StoreError::project() const { return std::get_if<ProjectError>(&payload_); }
const WebhookError* StoreError::webhook() const { return std::get_if<WebhookError>(&payload_); }
const BackupError* StoreError::backup() const { return std::get_if<BackupError>(&payload_); }

std::string_view StoreError::text() const {
  if (const auto* c = std::get_if<Corrupt>(&payload_)) return c->text;
  if (const auto* n = std::get_if<NewerStore>(&payload_)) return n->migration;
  return {};
}

std::string StoreError::message() const {
  struct Visitor {
    std::string operator()(const zarvo_graph::sqlite::SqliteError& e) const {
      return "database error: " + zarvo_graph::sqlite_error_text(e);
    }
    std::string operator()(const zarvo_graph::GraphError& e) const { return "database error: " + e.message(); }
    std::string operator()(const IoError& e) const { return "I/O error: " + e.message(); }
    std::string operator()(const ValidationError& e) const { return e.message(); }
    std::string operator()(const TimeEntryError& e) const { return e.message(); }
    std::string operator()(ClientError e) const { return std::string(tavo_storage::message(e)); }
    std::string operator()(ProjectError e) const { return std::string(tavo_storage::message(e)); }
    std::string operator()(WebhookError e) const { return std::string(tavo_storage::message(e)); }
    std::string operator()(const BackupError& e) const { return e.message(); }
    std::string operator()(const InvoicedLocked&) const { return "Invoiced — read-only"; }
    std::string operator()(const Corrupt& e) const { return "database error: " + e.text; }
    std::string operator()(const NewerStore& e) const {
      return fmt::format("the data store was written by a newer Tavo (migration {}) — update Tavo to open it",
                         e.migration);
    }
  };
  return std::visit(Visitor{}, payload_);
}

namespace {

std::optional<LocaleKey> backup_key(const BackupError& e) {
  using K = BackupError::Kind;
  switch (e.kind) {
    case K::NoStoreUrl: return LocaleKey{"backup.error.noStore", {}};
    case K::PasswordRequired: return LocaleKey{"backup.error.passwordRequired", {}};
    case K::WrongPassword: return LocaleKey{"backup.error.wrongPassword", {}};
    case K::IoFailed: return LocaleKey{"backup.error.ioFailed", {e.text}};
    case K::Archive: return LocaleKey{"backup.error.unsupported", {}};
    case K::Crypto:
      if (e.crypto.kind == BackupCryptoError::Kind::RandomGenerationFailed) {
        return LocaleKey{"backup.error.randomFailed", {std::to_string(e.crypto.code)}};
      }
      return LocaleKey{"backup.error.wrongPassword", {}};
    case K::UnsupportedPayload: return LocaleKey{"backup.error.unsupported", {}};
    case K::UnknownCoreDataModel: return LocaleKey{"backup.error.ioFailed", {unknown_model_sentence(e.text)}};
  }
  return std::nullopt;
}

}  // namespace

std::optional<LocaleKey> StoreError::locale_key() const {
  if (const auto* v = validation()) {
    if (v->kind == ValidationError::Kind::StartTimeInFuture) return LocaleKey{"entry.error.startInFuture", {}};
    if (v->kind == ValidationError::Kind::OverlappingTimeEntries) return LocaleKey{"entry.error.overlap", {}};
    return std::nullopt;
  }
  if (const auto* c = client()) {
    if (*c == ClientError::Internal) return LocaleKey{"internal.error.protected", {}};
    return std::nullopt;
  }
  if (const auto* b = backup()) return backup_key(*b);
  if (std::holds_alternative<InvoicedLocked>(payload_)) return LocaleKey{"entry.invoiced.locked", {}};
  if (std::holds_alternative<NewerStore>(payload_)) return LocaleKey{"store.error.newer", {}};
  return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, const StoreError& error) { return out << error.message(); }

}  // namespace tavo_storage
