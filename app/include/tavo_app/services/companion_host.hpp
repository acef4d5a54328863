#pragma once
// The application as the companion core sees it: time entries only, each at most 64 KiB,
// imported into the store, and the phone's catalog of clients and projects.
//
// Threads: called by every companion session at once, from the runtime's blocking pool.

#include <filesystem>
#include <functional>
#include <memory>

#include "tavo_app/services/companion_catalog.hpp"
#include "tavo_app/services/companion_import.hpp"
#include "zarvo_remote/companion/host.hpp"

namespace tavo_app::services::companion {

// The application's store, or null once the application is gone.
using StoreAccess = std::function<const tavo_storage::Store*()>;

class AppCompanionHost final : public zarvo_remote::companion::CompanionHost {
 public:
  // Reads the remembered catalog state of the companion folder.
  AppCompanionHost(const std::filesystem::path& companion_folder, StoreAccess store,
                   std::shared_ptr<RemoteEntryImporter> importer);

  bool accepts_kind(zarvo_remote::wire::ItemKind kind) const override;
  zarvo_remote::desktop::StoreOutcome import_staged_entry(const zarvo_remote::wire::ItemMeta& item,
                                                           const std::filesystem::path& staged) override;
  std::uint64_t max_item_size(zarvo_remote::wire::ItemKind kind) const override;
  std::optional<zarvo_remote::desktop::CatalogSnapshot> catalog_for(std::optional<std::int64_t> have) override;

 private:
  StoreAccess store_;
  std::shared_ptr<RemoteEntryImporter> importer_;
  PhoneCatalog catalog_;
};

}  // namespace tavo_app::services::companion
