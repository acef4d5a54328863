#include "tavo_storage/backup/macos/import_report.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tavo_storage::backup::macos {

bool MacosImportReport::has_findings() const {
  if (reassigned_ids > 0 || dangling_refs > 0) return true;
  if (!lossy_values.empty() || !unknown_columns.empty() || !unknown_tables.empty() || !unknown_entities.empty() ||
      !missing_tables.empty() || !missing_columns.empty()) {
    return true;
  }
  if (!summary_check) return false;
  return std::any_of(summary_check->begin(), summary_check->end(),
                     [](const SummaryCheckEntry& e) { return e.first != e.second; });
}

std::vector<std::string> summary_mismatch_lines(const std::vector<SummaryCheckEntry>& entries) {
  std::vector<std::string> lines;
  for (const auto& e : entries) {
    if (e.first != e.second) lines.push_back(fmt::format("{} {} \u2260 {}", e.name, e.first, e.second));
  }
  return lines;
}

}  // namespace tavo_storage::backup::macos

namespace tavo_storage::backup {

std::string join_with_comma(const std::vector<macos::SummaryCheckEntry>& entries) {
  std::string joined;
  for (const auto& line : macos::summary_mismatch_lines(entries)) joined += (joined.empty() ? "" : ", ") + line;
  return joined;
}

}  // namespace tavo_storage::backup
