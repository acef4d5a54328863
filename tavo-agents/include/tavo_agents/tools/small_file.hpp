#pragma once
// Reading the small files that AI tools and git keep (a .git file, HEAD). Any thread.

#include <filesystem>
#include <optional>
#include <string>

namespace tavo_agents::tools {

inline constexpr std::size_t kSmallFileLimit = 4096;

// The whole content of a regular file (links followed) of at most 4096 bytes; none for a
// missing file, anything that is not a regular file, a larger file or a read error. A pipe or
// device at the path is never read, so the call never blocks on one.
std::optional<std::string> read_small_file(const std::filesystem::path& path);

}  // namespace tavo_agents::tools
