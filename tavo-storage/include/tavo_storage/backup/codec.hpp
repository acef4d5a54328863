#pragma once
// What the store's backup helpers need of the backup file format and its encryption, which
// the backup subsystem owns: decoding the JSON header, opening a sealed payload, and writing a
// whole backup file of the store.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"
#include "tavo_storage/backup/summary.hpp"
#include "tavo_storage/error.hpp"

namespace tavo_storage {
class Store;
}

namespace tavo_storage::backup {

class BackupCodec {
 public:
  virtual ~BackupCodec() = default;
  // The header from its JSON bytes; nothing when they are no valid header.
  virtual std::optional<BackupHeader> decode_backup_header(std::string_view header_bytes) const = 0;
  // The clear payload of a sealed one.
  virtual tavo_core::Result<std::string, BackupCryptoError> decrypt_payload(std::string_view payload,
                                                                           std::string_view password,
                                                                           std::string_view salt,
                                                                           std::uint32_t iterations) const = 0;
};

class BackupWriter {
 public:
  virtual ~BackupWriter() = default;
  // Writes a backup file of the store at the path (sealed with a non-empty password) and gives
  // the summary in its header.
  virtual StoreResult<BackupSummary> create_backup(const Store& store, const std::filesystem::path& target,
                                                   const std::optional<std::string>& password,
                                                   std::string_view app_version, tavo_core::Instant now) = 0;
};

}  // namespace tavo_storage::backup
