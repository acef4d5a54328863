#pragma once
// The one way a file that cannot be read is moved out of the way: renamed beside itself under
// a name the caller chooses, never over an earlier copy.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "tavo_core/result.hpp"

namespace tavo_core::file_io {

// A file of a group that moves together, and the suffix its new name gets.
struct AsideFile {
  std::filesystem::path source;
  std::string suffix;  // "" for the main file, "-wal" for a companion ...
};

// Renames every file of `files` that exists to `target` followed by its suffix. When any of
// those names is taken, "-2", "-3" ... is appended to `target` until every name is free, so a
// copy moved aside earlier (in the same second, say) is never replaced. Files moved before a
// failed rename stay where they went. Returns the new path of the first file moved; nothing
// when none of the files exists.
Result<std::optional<std::filesystem::path>, std::error_code> move_aside(std::span<const AsideFile> files,
                                                                         const std::filesystem::path& target);

}  // namespace tavo_core::file_io
