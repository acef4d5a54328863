#include "tavo_app/services/companion_host.hpp"

#include "zarvo_remote/desktop/session_handler.hpp"

namespace tavo_app::services::companion {

AppCompanionHost::AppCompanionHost(const std::filesystem::path& companion_folder, StoreAccess store,
                                   std::shared_ptr<RemoteEntryImporter> importer)
    : store_(std::move(store)),
      importer_(std::move(importer)),
      catalog_(companion_folder, load_catalog_state(companion_folder)) {}

bool AppCompanionHost::accepts_kind(zarvo_remote::wire::ItemKind kind) const {
  // Receipts and recordings are for the suite's other applications.
  return kind == zarvo_remote::wire::ItemKind::time_entry;
}

zarvo_remote::desktop::StoreOutcome AppCompanionHost::import_staged_entry(const zarvo_remote::wire::ItemMeta& item,
                                                                          const std::filesystem::path& staged) {
  const tavo_storage::Store* store = store_();
  if (!store) return {zarvo_remote::desktop::StoreOutcome::Later{zarvo_remote::wire::LaterCode::not_ready}};
  return companion::import_staged_entry(*store, *importer_, item.plain_len, staged, tavo_core::Instant::now());
}

std::uint64_t AppCompanionHost::max_item_size(zarvo_remote::wire::ItemKind) const { return kLargestStagedEntry; }

std::optional<zarvo_remote::desktop::CatalogSnapshot> AppCompanionHost::catalog_for(std::optional<std::int64_t> have) {
  const tavo_storage::Store* store = store_();
  if (!store) return std::nullopt;
  return catalog_.catalog_for(*store, have, tavo_core::Instant::now());
}

}  // namespace tavo_app::services::companion
