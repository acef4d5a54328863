#include "tavo_storage/backup/file_format.hpp"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "tavo_storage/backup/crypto.hpp"
#include "tavo_storage/backup/files.hpp"
#include "tavo_storage/backup/summary_json.hpp"

namespace tavo_storage::backup {

namespace {

constexpr std::string_view kWrittenMagic = "TAVOBK02";
constexpr std::uint64_t kMaxHeaderSize = std::uint64_t{1} << 32;

// Keys of the header object and of its summary seen so far, one set per open object; an object
// elsewhere (inside a skipped value) is not looked at.
class DuplicateKeyCheck {
 public:
  bool operator()(int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    switch (event) {
      case Event::object_start:
        frames_.push_back(Frame{{}, {}, depth == 0 || (depth == 1 && in_header_summary())});
        break;
      case Event::object_end:
        if (!frames_.empty()) frames_.pop_back();
        break;
      case Event::key:
        if (!frames_.empty()) {
          Frame& frame = frames_.back();
          frame.last_key = parsed.get<std::string>();
          if (frame.checked && !frame.keys.insert(frame.last_key).second) duplicate_ = true;
        }
        break;
      default: break;
    }
    return true;
  }
  bool found_duplicate() const { return duplicate_; }

 private:
  struct Frame {
    std::set<std::string> keys;
    std::string last_key;
    bool checked = false;
  };
  bool in_header_summary() const {
    return frames_.size() == 1 && frames_.front().checked && frames_.front().last_key == "summary";
  }
  std::vector<Frame> frames_;
  bool duplicate_ = false;
};

std::optional<std::int64_t> signed_integer(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<BackupHeader> header_from(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  BackupHeader header;
  const auto schema = j.find("schemaVersion");
  if (schema == j.end()) return std::nullopt;
  const auto version = signed_integer(*schema);
  if (!version) return std::nullopt;
  header.schema_version = *version;

  const auto encrypted = j.find("encrypted");
  if (encrypted == j.end() || !encrypted->is_boolean()) return std::nullopt;
  header.encrypted = encrypted->get<bool>();

  if (const auto salt = j.find("salt"); salt != j.end() && !salt->is_null()) {
    if (!salt->is_string() || !decode_base64(salt->get_ref<const std::string&>())) return std::nullopt;
    header.salt = salt->get<std::string>();
  }
  if (const auto rounds = j.find("iterations"); rounds != j.end() && !rounds->is_null()) {
    const auto n = signed_integer(*rounds);
    if (!n || *n < 0 || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    header.iterations = static_cast<std::uint32_t>(*n);
  }

  const auto summary = j.find("summary");
  if (summary == j.end()) return std::nullopt;
  auto parsed = parse_backup_summary(*summary);
  if (!parsed) return std::nullopt;
  header.summary = std::move(*parsed);
  return header;
}

}  // namespace

std::string encode_base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  if (bytes.empty()) return out;
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::optional<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::string();
  std::string out(text.size() / 4 * 3, '\0');
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (written < 0) return std::nullopt;
  std::size_t padding = 0;
  if (text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  out.resize(static_cast<std::size_t>(written) - padding);
  // The decoder passes over white space and stray bits; only the text that the bytes encode
  // back to is canonical.
  if (encode_base64(out) != text) return std::nullopt;
  return out;
}

std::optional<std::string> backup_header_json(const BackupHeader& header) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["schemaVersion"] = header.schema_version;
  j["encrypted"] = header.encrypted;
  if (header.salt) j["salt"] = *header.salt;
  if (header.iterations) j["iterations"] = *header.iterations;
  j["summary"] = header.summary;
  try {
    return j.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;  // a text that is not UTF-8
  }
}

std::optional<BackupHeader> parse_backup_header(std::string_view json) {
  DuplicateKeyCheck duplicates;
  const auto j = nlohmann::json::parse(json.begin(), json.end(), std::ref(duplicates), false);
  if (j.is_discarded() || duplicates.found_duplicate()) return std::nullopt;
  return header_from(j);
}

tavo_core::Result<std::string, BackupError> encode_backup_file(const BackupHeader& header, std::string_view payload) {
  const auto json = backup_header_json(header);
  if (!json || json->size() >= kMaxHeaderSize) return tavo_core::err(BackupError(ArchiveError::EncodeFailed));
  std::string file;
  file.reserve(kWrittenMagic.size() + sizeof(std::uint32_t) + json->size() + payload.size());
  file.append(kWrittenMagic);
  const auto n = static_cast<std::uint32_t>(json->size());
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<char>((n >> shift) & 0xFF));
  file.append(*json);
  file.append(payload);
  return file;
}

tavo_core::Result<std::pair<BackupHeader, std::string>, BackupError> decode_backup_file(std::string_view bytes) {
  return decode_backup_container(bytes, FileBackupCodec{});
}

std::optional<BackupHeader> FileBackupCodec::decode_backup_header(std::string_view header_bytes) const {
  return parse_backup_header(header_bytes);
}

tavo_core::Result<std::string, BackupCryptoError> FileBackupCodec::decrypt_payload(std::string_view payload,
                                                                                  std::string_view password,
                                                                                  std::string_view salt,
                                                                                  std::uint32_t iterations) const {
  const auto salt_bytes = decode_base64(salt);
  if (!salt_bytes) return tavo_core::err(BackupCryptoError{BackupCryptoError::Kind::DecryptionFailed, 0});
  return open_payload(payload, password, *salt_bytes, iterations);
}

}  // namespace tavo_storage::backup
