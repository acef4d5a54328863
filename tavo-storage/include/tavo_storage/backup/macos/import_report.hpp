#pragma once
// The findings side of a macOS import report and the texts of its count checks.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavo_storage/backup/support.hpp"

namespace tavo_storage::backup::macos {

// Values not taken over, per (table, column).
using LossyCounts = std::map<std::pair<std::string, std::string>, std::int64_t>;

// One count compared before and after; it agrees when both are equal.
struct SummaryCheckEntry {
  std::string_view name;
  std::int64_t first = 0;
  std::int64_t second = 0;
};

struct MacosImportReport {
  std::uint64_t reassigned_ids = 0;
  std::uint64_t dangling_refs = 0;
  LossyCounts lossy_values;
  std::vector<UnknownColumn> unknown_columns;
  std::vector<UnknownTable> unknown_tables;
  std::vector<std::string> unknown_entities;
  std::vector<std::string> missing_tables;
  std::vector<std::string> missing_columns;
  std::optional<std::vector<SummaryCheckEntry>> summary_check;

  // Whether the import has anything to tell: a reassignment, a dangling reference, a loss, an
  // unknown or missing part, or a count check that disagrees.
  bool has_findings() const;
};

// "{name} {first} ≠ {second}" for each entry that disagrees, in order.
std::vector<std::string> summary_mismatch_lines(const std::vector<SummaryCheckEntry>& entries);

}  // namespace tavo_storage::backup::macos

namespace tavo_storage::backup {

// The mismatch lines joined with ", "; empty when all agree.
std::string join_with_comma(const std::vector<macos::SummaryCheckEntry>& entries);

}  // namespace tavo_storage::backup
