#pragma once
// What a backup file's header says about its payload: the summary of its contents and the
// header fields the store's backup helpers read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/instant.hpp"

namespace tavo_storage::backup {

// The model version of this application's own SQLite payload.
inline constexpr std::string_view kOwnModelVersion = "tavo-sqlite-1";
// The key-derivation rounds of a sealed payload whose header names none.
inline constexpr std::uint32_t kDefaultIterations = 200000;

struct BackupSummary {
  std::int64_t clients = 0;
  std::int64_t projects = 0;
  std::int64_t entries = 0;
  std::optional<tavo_core::Instant> earliest;  // earliest readable entry start
  std::optional<tavo_core::Instant> latest;    // latest readable entry start
  tavo_core::Instant created_at;
  std::string app_version;
  std::string model_version;
  friend bool operator==(const BackupSummary&, const BackupSummary&) = default;
};

struct BackupHeader {
  std::int64_t schema_version = 1;
  bool encrypted = false;
  std::optional<std::string> salt;  // Base64 text, as written in the header
  std::optional<std::uint32_t> iterations;
  BackupSummary summary;
  friend bool operator==(const BackupHeader&, const BackupHeader&) = default;
};

}  // namespace tavo_storage::backup
