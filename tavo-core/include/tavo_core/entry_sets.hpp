#pragma once
// Selecting time entries by identifier.

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "tavo_core/records.hpp"

namespace tavo_core {

// The entries whose identifier (exact text) is not in `ids`, in list order.
std::vector<std::reference_wrapper<const tavo_core::TimeEntry>> entries_not_in(
    const std::vector<tavo_core::TimeEntry>& entries, const std::unordered_set<std::string>& ids);

}  // namespace tavo_core
