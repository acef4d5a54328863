#include "tavo_app/snapshot/catalogue_cache.hpp"

namespace tavo_app::snapshot {

std::shared_ptr<const Catalogue> CatalogueCache::current(const tavo_storage::Store& store) {
  std::lock_guard building(building_);
  // Taken before the reads, so that what they return is this version or newer.
  const auto version = store.content_version();
  const StoreWatch::Since since =
      watch_.since(store, version_, version ? std::optional(*version) : std::nullopt, store.change_generation());
  if (!since.whole && !since.catalogue && kept_) {
    version_ = *version;
    return kept_;
  }
  version_.reset();
  kept_.reset();
  auto clients = store.list_clients();
  auto projects = store.list_projects();
  if (!clients || !projects) return nullptr;
  kept_ = std::make_shared<const Catalogue>(Catalogue{std::move(*clients), std::move(*projects)});
  if (version) version_ = *version;
  return kept_;
}

}  // namespace tavo_app::snapshot
