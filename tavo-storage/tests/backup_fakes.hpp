#pragma once
// Stand-ins for the backup file format of the backup subsystem: a header codec over plain JSON
// and a "sealed" payload that opens with one password, and a writer that stores a plain copy.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

#include "tavo_core/file_io.hpp"
#include "tavo_storage/backup/codec.hpp"
#include "tavo_storage/backup/summary_json.hpp"
#include "tavo_storage/backup/support.hpp"

namespace tavo_storage::testing {

class JsonHeaderCodec : public backup::BackupCodec {
 public:
  std::optional<backup::BackupHeader> decode_backup_header(std::string_view bytes) const override {
    const auto j = nlohmann::json::parse(bytes, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("summary")) return std::nullopt;
    auto summary = backup::parse_backup_summary(j["summary"]);
    if (!summary) return std::nullopt;
    backup::BackupHeader header;
    header.encrypted = j.value("encrypted", false);
    if (j.contains("salt")) header.salt = j["salt"].get<std::string>();
    if (j.contains("iterations")) header.iterations = j["iterations"].get<std::uint32_t>();
    header.summary = std::move(*summary);
    return header;
  }
  tavo_core::Result<std::string, BackupCryptoError> decrypt_payload(std::string_view payload, std::string_view password,
                                                                   std::string_view, std::uint32_t iterations) const override {
    last_iterations = iterations;
    if (password != "secret") return tavo_core::err(BackupCryptoError{BackupCryptoError::Kind::DecryptionFailed, 0});
    return "clear:" + std::string(payload);
  }
  mutable std::uint32_t last_iterations = 0;
};

// The file bytes of a backup with the given header JSON and payload.
inline std::string backup_bytes(const std::string& header, const std::string& payload, const char* magic = "TAVOBK02") {
  std::string out(magic);
  const auto n = static_cast<std::uint32_t>(header.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
  return out + header + payload;
}

class CopyingWriter : public backup::BackupWriter {
 public:
  StoreResult<backup::BackupSummary> create_backup(const Store& store, const std::filesystem::path& target,
                                                   const std::optional<std::string>&, std::string_view version,
                                                   tavo_core::Instant now) override {
    TAVO_TRY(backup::snapshot_database(store, target));
    ++written;
    if (after_write) after_write();
    return backup::backup_summary(store, version, now);
  }
  int written = 0;
  std::function<void()> after_write;
};

}  // namespace tavo_storage::testing
