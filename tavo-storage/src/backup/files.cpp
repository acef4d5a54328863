#include "tavo_storage/backup/files.hpp"

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "ops/rows.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_storage::backup {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPreambleSize = 12;
constexpr std::array<std::string_view, 2> kMagics = {"TAVOBK02", "TAVOBK01"};

std::string local_time_text(tavo_core::Instant now, TimeZone zone, const char* format) {
  const auto utc = date::sys_seconds{std::chrono::seconds{now.unix_seconds()}};
  const auto local = date::make_zoned(zone, utc).get_local_time();
  return date::format(format, local);
}

StoreResult<std::string> read_whole(const fs::path& path) {
  auto bytes = tavo_core::file_io::read_file(path);
  if (!bytes) return tavo_core::err(StoreError(BackupError::io_failed(bytes.error().message())));
  return std::move(*bytes);
}

std::string temporary_stem(const std::string& file_name) {
  const bool usable = !file_name.empty() && tavo_core::unicode::is_valid_utf8(file_name);
  return "." + (usable ? file_name : std::string("backup")) + ".";
}

// "<stem><8-4-4-4-12 lower-case hexadecimal digits>.tmp".
bool is_temporary_of(std::string_view name, std::string_view stem) {
  constexpr std::string_view kSuffix = ".tmp";
  constexpr std::size_t kUuidLength = 36;
  if (!name.starts_with(stem) || !name.ends_with(kSuffix) || name.size() != stem.size() + kUuidLength + kSuffix.size())
    return false;
  const std::string_view uuid = name.substr(stem.size(), kUuidLength);
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = uuid[i];
    if (hyphen_place ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

tavo_core::Result<void, std::error_code> write_file_atomically(const fs::path& target, std::string_view bytes) {
  // The stem follows the file the write lands in, which is the target unless it is a link.
  std::string stem;
  const tavo_core::file_io::AtomicWrite how{
      .temporary_name =
          [&](const std::string& file_name) {
            stem = temporary_stem(file_name);
            return stem + new_record_id() + ".tmp";
          },
      .is_stray = [&](std::string_view name) { return is_temporary_of(name, stem); },
  };
  return tavo_core::file_io::write_atomically(target, bytes, how);
}

std::string automatic_backup_name(tavo_core::Instant now, TimeZone zone) {
  return fmt::format("Tavo-{}.{}", local_time_text(now, zone, "%Y-%m-%d-%H%M%S"), kBackupExtension);
}

std::string backup_name_for_day(tavo_core::Instant now, TimeZone zone) {
  return fmt::format("Tavo-{}.{}", local_time_text(now, zone, "%Y-%m-%d"), kBackupExtension);
}

StoreResult<fs::path> create_work_dir(const fs::path& base, std::string_view prefix) {
  const fs::path dir = base / fmt::format(".{}-{}", prefix, new_record_id());
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) return tavo_core::err(StoreError(error));
  return dir;
}

StoreResult<fs::path> make_work_dir(const fs::path& target, std::string_view prefix) {
  fs::path base = target.parent_path();
  if (base.empty()) {
    std::error_code error;
    base = fs::temp_directory_path(error);
    if (error) return tavo_core::err(StoreError(error));
  }
  return create_work_dir(base, prefix);
}

tavo_core::Result<std::pair<std::string_view, std::string_view>, ArchiveError> split_backup_container(
    std::string_view bytes) {
  if (bytes.size() < kPreambleSize) return tavo_core::err(ArchiveError::Truncated);
  const std::string_view magic = bytes.substr(0, 8);
  if (std::find(kMagics.begin(), kMagics.end(), magic) == kMagics.end()) return tavo_core::err(ArchiveError::BadMagic);
  std::uint64_t length = 0;
  for (std::size_t i = 8; i < kPreambleSize; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[i]);
  if (bytes.size() - kPreambleSize < length) return tavo_core::err(ArchiveError::Truncated);
  return std::pair{bytes.substr(kPreambleSize, length), bytes.substr(kPreambleSize + length)};
}

tavo_core::Result<std::pair<BackupHeader, std::string>, BackupError> decode_backup_container(std::string_view bytes,
                                                                                           const BackupCodec& codec) {
  auto parts = split_backup_container(bytes);
  if (!parts) return tavo_core::err(BackupError(parts.error()));
  auto header = codec.decode_backup_header(parts->first);
  if (!header) return tavo_core::err(BackupError(ArchiveError::HeaderDecodeFailed));
  return std::pair{std::move(*header), std::string(parts->second)};
}

StoreResult<BackupFileInfo> read_backup_file_info(const fs::path& path, const BackupCodec& codec) {
  TAVO_ASSIGN_OR_RETURN(const std::string bytes, read_whole(path));
  auto parts = split_backup_container(bytes);
  if (!parts) return tavo_core::err(StoreError(BackupError(parts.error())));
  auto header = codec.decode_backup_header(parts->first);
  if (!header) return tavo_core::err(StoreError(BackupError(ArchiveError::HeaderDecodeFailed)));
  const bool own = header->summary.model_version == kOwnModelVersion;
  return BackupFileInfo{path, std::move(*header), !own};
}

StoreResult<std::pair<BackupHeader, std::string>> open_backup_payload(const fs::path& path,
                                                                      const std::optional<std::string>& password,
                                                                      const BackupCodec& codec) {
  TAVO_ASSIGN_OR_RETURN(const std::string bytes, read_whole(path));
  auto decoded = decode_backup_container(bytes, codec);
  if (!decoded) return tavo_core::err(StoreError(std::move(decoded).error()));
  auto& [header, payload] = *decoded;
  if (!header.encrypted) return std::move(*decoded);
  if (!password || password->empty()) return tavo_core::err(StoreError(BackupError::Kind::PasswordRequired));
  if (!header.salt) return tavo_core::err(StoreError(BackupError::Kind::WrongPassword));
  auto clear = codec.decrypt_payload(payload, *password, *header.salt, header.iterations.value_or(kDefaultIterations));
  // Every failure to open reads as a wrong password, never as a crypto detail.
  if (!clear) return tavo_core::err(StoreError(BackupError::Kind::WrongPassword));
  return std::pair{std::move(header), std::move(*clear)};
}

std::vector<fs::path> backups_to_delete(const std::vector<std::pair<fs::path, tavo_core::Instant>>& backups,
                                        std::size_t keep) {
  if (backups.size() <= keep) return {};
  std::vector<std::pair<fs::path, tavo_core::Instant>> ordered = backups;
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<fs::path> doomed;
  for (std::size_t i = keep; i < ordered.size(); ++i) doomed.push_back(ordered[i].first);
  return doomed;
}

}  // namespace tavo_storage::backup
