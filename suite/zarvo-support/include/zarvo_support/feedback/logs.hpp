#pragma once
// The log excerpt a feedback report may carry: the recent log files, oldest first, each under
// a header line, their ends kept within one budget, the user's home folder masked as "~".
// Never fails: what cannot be listed or read only makes the excerpt shorter. Any thread; it
// blocks on plain file reads.

#include <filesystem>
#include <optional>
#include <string>

namespace zarvo_support::feedback {

inline constexpr std::size_t kLogBudget = 512000;
inline constexpr std::size_t kMinimumRoom = 200;

// Regular files of the folder modified in the last 7 days, newest first within the budget;
// each section "===== <name> =====\n" and the file's end from a line start, the sections
// joined by "\n" oldest first. A home path longer than one byte is replaced by "~".
std::string collect_logs(const std::filesystem::path& logs_dir, const std::optional<std::filesystem::path>& home);

}  // namespace zarvo_support::feedback
