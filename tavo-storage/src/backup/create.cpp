#include "tavo_storage/backup/create.hpp"

#include "backup/work_dir.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_storage/backup/crypto.hpp"
#include "tavo_storage/backup/file_format.hpp"
#include "tavo_storage/backup/files.hpp"
#include "tavo_storage/backup/support.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_storage::backup {

namespace {

StoreError io_failed(std::string text) { return StoreError(BackupError::io_failed(std::move(text))); }

// The payload and the header fields that tell how it is sealed.
StoreResult<std::string> sealed_if_asked(std::string snapshot, const std::optional<std::string>& password,
                                         BackupHeader& header) {
  if (!password || password->empty()) return snapshot;
  auto salt = random_bytes(kSaltSize);
  if (!salt) return tavo_core::err(StoreError(BackupError(salt.error())));
  auto sealed = seal_payload(snapshot, *password, *salt, kDefaultIterations);
  if (!sealed) return tavo_core::err(StoreError(BackupError(sealed.error())));
  header.encrypted = true;
  header.salt = encode_base64(*salt);
  header.iterations = kDefaultIterations;
  return std::move(*sealed);
}

}  // namespace

StoreResult<BackupSummary> create_backup(const Store& store, const std::filesystem::path& destination,
                                         const std::optional<std::string>& password, std::string_view app_version,
                                         tavo_core::Instant now) {
  if (!store.path()) return tavo_core::err(StoreError(BackupError::Kind::NoStoreUrl));
  BackupHeader header;
  TAVO_ASSIGN_OR_RETURN(header.summary, backup_summary(store, app_version, now));
  TAVO_ASSIGN_OR_RETURN(const WorkDir work, WorkDir::create(*store.path(), "tavo-backup"));

  const std::filesystem::path snapshot_path = work.path() / "snapshot.sqlite";
  if (auto copied = snapshot_database(store, snapshot_path); !copied) return tavo_core::err(io_failed(copied.error().message()));
  auto snapshot = tavo_core::file_io::read_file(snapshot_path);
  if (!snapshot) return tavo_core::err(io_failed(snapshot.error().message()));

  TAVO_ASSIGN_OR_RETURN(const std::string payload, sealed_if_asked(std::move(*snapshot), password, header));
  auto file = encode_backup_file(header, payload);
  if (!file) return tavo_core::err(StoreError(std::move(file).error()));
  if (auto written = write_file_atomically(destination, *file); !written) {
    return tavo_core::err(io_failed(written.error().message()));
  }
  return header.summary;
}

StoreResult<BackupSummary> FileBackupWriter::create_backup(const Store& store, const std::filesystem::path& target,
                                                           const std::optional<std::string>& password,
                                                           std::string_view app_version, tavo_core::Instant now) {
  return backup::create_backup(store, target, password, app_version, now);
}

}  // namespace tavo_storage::backup
