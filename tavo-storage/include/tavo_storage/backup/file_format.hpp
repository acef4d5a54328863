#pragma once
// The bytes of a backup file: the magic "TAVOBK02" ("TAVOBK01" is read the same way), the
// header's length as a big-endian unsigned 32-bit number, the compact JSON header, then the
// payload up to the end of the file. Encoding and decoding are pure: no file, no shared state.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tavo_core/result.hpp"
#include "tavo_storage/backup/codec.hpp"
#include "tavo_storage/backup/summary.hpp"
#include "tavo_storage/error.hpp"

namespace tavo_storage::backup {

// The whole file in one buffer of exact size; Archive EncodeFailed when the header cannot be
// written as JSON or its JSON is 2^32 bytes or longer.
tavo_core::Result<std::string, BackupError> encode_backup_file(const BackupHeader& header, std::string_view payload);
// The header and a copy of the payload; Archive BadMagic, Truncated or HeaderDecodeFailed.
tavo_core::Result<std::pair<BackupHeader, std::string>, BackupError> decode_backup_file(std::string_view bytes);

// The compact JSON of the header, keys in their fixed order, "salt" and "iterations" only when
// present; nothing when a text in it is not UTF-8.
std::optional<std::string> backup_header_json(const BackupHeader& header);
// The header from its JSON text: exact keys, unknown ones skipped, a key given twice, a missing
// required key, a wrong type, an integer out of range or a salt that is not canonical standard
// Base64 gives nothing; only JSON white space may follow the value.
std::optional<BackupHeader> parse_backup_header(std::string_view json);

// Standard Base64 (RFC 4648) with padding.
std::string encode_base64(std::string_view bytes);
// The bytes of canonical standard Base64 only: padding where it belongs, no stray bits, no
// white space; nothing for any other text.
std::optional<std::string> decode_base64(std::string_view text);

// The backup format's own codec: the header by the rules above, a sealed payload opened with
// PBKDF2-HMAC-SHA256 and AES-256-GCM. Any thread may call it.
class FileBackupCodec final : public BackupCodec {
 public:
  std::optional<BackupHeader> decode_backup_header(std::string_view header_bytes) const override;
  tavo_core::Result<std::string, BackupCryptoError> decrypt_payload(std::string_view payload, std::string_view password,
                                                                   std::string_view salt,
                                                                   std::uint32_t iterations) const override;
};

}  // namespace tavo_storage::backup
