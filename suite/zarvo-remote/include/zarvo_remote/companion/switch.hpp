#pragma once
// The suite's switch of the phone companion: the marker "enabled" in the shared companion folder.
// The MCP server's remote command writes it; the desktop applications only look whether it is
// there (its content is never read). Blocks on the file system; any thread.

#include <filesystem>
#include <system_error>

#include "tavo_core/result.hpp"

namespace zarvo_remote::companion {

// Whether "<folder>/enabled" exists as a regular file; a folder of that name or any error is off.
bool enabled_marker_present(const std::filesystem::path& folder);

// On: creates the folder with its parents when missing and writes "on\n" to the marker. Off:
// deletes the marker (a missing one counts as deleted); the folder stays.
tavo_core::Result<void, std::error_code> set_enabled(const std::filesystem::path& folder, bool on);

}  // namespace zarvo_remote::companion
