#pragma once
// The JSON form of BackupSummary as the backup header carries it: keys in field order,
// "earliest" and "latest" only when present, date-times as RFC 3339 UTC at whole seconds.

#include <nlohmann/json_fwd.hpp>

#include <string>

#include "tavo_core/result.hpp"
#include "tavo_storage/backup/summary.hpp"

namespace tavo_storage::backup {

// "YYYY-MM-DDTHH:MM:SSZ" in UTC: the fraction of a second is dropped, not rounded.
std::string format_backup_time(const tavo_core::Instant& t);

void to_json(nlohmann::ordered_json& j, const BackupSummary& summary);
// The eight keys by exact name, others ignored; a missing or mistyped key, a count beyond the
// signed 64-bit range or a date-time that is not RFC 3339 gives a text saying which.
tavo_core::Result<BackupSummary, std::string> parse_backup_summary(const nlohmann::json& j);

}  // namespace tavo_storage::backup
