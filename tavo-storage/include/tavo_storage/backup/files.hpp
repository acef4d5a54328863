#pragma once
// File helpers of the backups: file names, a private work folder, a look into a backup file
// before restoring it, its payload opened with the user's password, and the choice of
// automatic backups to delete, and the atomic write of a backup file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"
#include "tavo_storage/backup/codec.hpp"
#include "tavo_storage/backup/summary.hpp"
#include "tavo_storage/error.hpp"
#include "tavo_storage/time_zone.hpp"

namespace tavo_storage::backup {

inline constexpr std::string_view kBackupExtension = "tavobackup";

// "Tavo-<local %Y-%m-%d-%H%M%S>.tavobackup".
std::string automatic_backup_name(tavo_core::Instant now, TimeZone zone);
// "Tavo-<local %Y-%m-%d>.tavobackup", the suggested name of a manual backup.
std::string backup_name_for_day(tavo_core::Instant now, TimeZone zone);

// Creates, with missing parents, "." + prefix + "-" + a lower-case UUID inside the base.
StoreResult<std::filesystem::path> create_work_dir(const std::filesystem::path& base, std::string_view prefix);
// The same in the target's folder, or in the system's temporary folder for a bare name.
StoreResult<std::filesystem::path> make_work_dir(const std::filesystem::path& target, std::string_view prefix);

// Replaces the target with the bytes: they go to the hidden ".<name>.<uuid>.tmp" beside it
// (<name> the target's file name, "backup" when that is not UTF-8; a fresh lower-case UUID),
// flushed, then moved over the target; when the move fails the temporary is deleted. A
// temporary of the same target that an earlier write left (a process ended mid-write) is
// removed first, so large leftovers cannot pile up. Writes of one target run one at a time.
tavo_core::Result<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                               std::string_view bytes);

// The framing of a backup file: header bytes and payload bytes, or BadMagic / Truncated.
tavo_core::Result<std::pair<std::string_view, std::string_view>, ArchiveError> split_backup_container(
    std::string_view bytes);
// The framing with the decoded header and a copy of the payload; HeaderDecodeFailed besides.
tavo_core::Result<std::pair<BackupHeader, std::string>, BackupError> decode_backup_container(std::string_view bytes,
                                                                                           const BackupCodec& codec);

struct BackupFileInfo {
  std::filesystem::path path;
  BackupHeader header;
  // True unless the payload is this application's own database.
  bool needs_conversion = false;
};

// Backup IoFailed when the file cannot be read; Archive errors for a file that is no backup.
StoreResult<BackupFileInfo> read_backup_file_info(const std::filesystem::path& path, const BackupCodec& codec);
// The header and the clear payload. A sealed payload needs a non-empty password
// (PasswordRequired); a missing salt or any decryption failure gives WrongPassword.
StoreResult<std::pair<BackupHeader, std::string>> open_backup_payload(const std::filesystem::path& path,
                                                                      const std::optional<std::string>& password,
                                                                      const BackupCodec& codec);

// The paths after the newest `keep`, newest first; equal times keep their input order.
std::vector<std::filesystem::path> backups_to_delete(
    const std::vector<std::pair<std::filesystem::path, tavo_core::Instant>>& backups, std::size_t keep);

}  // namespace tavo_storage::backup
