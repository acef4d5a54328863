#include "tavo_core/entry_sets.hpp"

namespace tavo_core {

std::vector<std::reference_wrapper<const tavo_core::TimeEntry>> entries_not_in(
    const std::vector<tavo_core::TimeEntry>& entries, const std::unordered_set<std::string>& ids) {
  std::vector<std::reference_wrapper<const tavo_core::TimeEntry>> kept;
  for (const auto& entry : entries) {
    if (!ids.contains(entry.id)) kept.emplace_back(entry);
  }
  return kept;
}

}  // namespace tavo_core
