#pragma once
// The key by which folder paths are compared on both sides of a check. Any thread.

#include <filesystem>
#include <string>

namespace tavo_app::orchestrator {

enum class PathCompareMode { exact = 0, case_insensitive = 1, firmlink = 2 };

// Exact: the path's bytes. Case-insensitive: lower-cased text (all letters, not only ASCII;
// U+FFFD for bytes that are not UTF-8). Firmlink: as case-insensitive, with a leading
// "/system/volumes/data" component removed.
std::string path_compare_key(PathCompareMode mode, const std::filesystem::path& path);

}  // namespace tavo_app::orchestrator
