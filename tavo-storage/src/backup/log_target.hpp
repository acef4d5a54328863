#pragma once
// The log target of the backup, restore and import code.

#include <string_view>

namespace tavo_storage::backup {

inline constexpr std::string_view kBackupLogTarget = "tavo_storage::backup";

}  // namespace tavo_storage::backup
