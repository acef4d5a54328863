#include "tavo_app/services/companion_catalog.hpp"

#include "tavo_core/file_io.hpp"

namespace tavo_app::services::companion {

std::optional<ipc::CatalogState> load_catalog_state(const std::filesystem::path& companion_folder) {
  auto bytes = tavo_core::file_io::read_file(companion_folder / kCatalogStateFile);
  if (!bytes) return std::nullopt;
  auto state = ipc::read_catalog_state(*bytes);
  if (!state) return std::nullopt;
  return std::move(*state);
}

}  // namespace tavo_app::services::companion
