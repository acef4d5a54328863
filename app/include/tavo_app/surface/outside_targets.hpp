#pragma once
// What the pages may hand to the desktop: the outside links of `open_external` (a fixed
// allow-list) and the paths of `reveal_path` (only inside the application's own folders).
// Pure checks; the path check reads file-system metadata. Any thread.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"

namespace tavo_app::surface::outside {

// The trimmed target (letter case kept) when it is a web address, a "mailto:" link, a meeting
// link of the meetings application ("pelu://meeting?"), "ranvo://open", an invoice
// ("ranvo://invoice?id=") or billing ("ranvo://bill?org=") link with an id of 1 to 64 ASCII
// letters, digits, "-" or "_", or "ms-settings:taskbar". Otherwise "refused to open {}" with
// the target as given up to its first ":".
tavo_core::Result<std::string, std::string> checked_external_target(std::string_view target);

// The path's real location when it is absolute, has no "." or ".." step, exists, and lies
// (links followed) inside one of the roots; otherwise "not found: {}" with the path as given.
tavo_core::Result<std::filesystem::path, std::string> checked_own_path(const std::string& path,
                                                                       const std::vector<std::filesystem::path>& roots);

}  // namespace tavo_app::surface::outside
