#pragma once
// The companion host's remembered catalog state, read when the host is made: the catalog last
// offered to the phone, from "catalog-state.json" in the companion folder.
//
// Threads: any thread but the GTK main thread (a file read).

#include <filesystem>
#include <optional>
#include <string_view>

#include "tavo_app/ipc/catalog_state.hpp"

namespace tavo_app::services::companion {

inline constexpr std::string_view kCatalogStateFile = "catalog-state.json";

// None when the file cannot be read (missing, no access) or does not decode; the next catalog
// offered to the phone then counts as new. Nothing is logged.
std::optional<ipc::CatalogState> load_catalog_state(const std::filesystem::path& companion_folder);

}  // namespace tavo_app::services::companion
