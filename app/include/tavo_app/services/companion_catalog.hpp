#pragma once
// The catalog of clients and projects offered to paired phones, and its remembered state: the
// catalog last offered, from "catalog-state.json" in the companion folder, read when the host is made.
//
// Threads: any thread but the GTK main thread (a file read).

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/ipc/catalog_state.hpp"
#include "tavo_core/instant.hpp"

namespace tavo_storage {
class Store;
struct PhoneCatalogInput;
}  // namespace tavo_storage

namespace zarvo_remote::desktop {
struct CatalogSnapshot;
}  // namespace zarvo_remote::desktop

namespace tavo_app::services::companion {

inline constexpr std::string_view kCatalogStateFile = "catalog-state.json";

// None when the file cannot be read (missing, no access) or does not decode; the next catalog
// offered to the phone then counts as new. Nothing is logged.
std::optional<ipc::CatalogState> load_catalog_state(const std::filesystem::path& companion_folder);

// The compact JSON array of the active clients and of their active projects, each project with
// its client's colour (null when blank): the text whose SHA-256 digest is the fingerprint.
std::string catalog_text(const tavo_storage::PhoneCatalogInput& input);

// The catalog every paired phone gets, with a revision that only grows: unchanged content keeps
// its revision across calls and restarts, changed content gets a larger one even when the clock
// went back. Calls may overlap; any thread but the GTK main thread.
class PhoneCatalog {
 public:
  PhoneCatalog(std::filesystem::path companion_folder, std::optional<ipc::CatalogState> remembered)
      : companion_folder_(std::move(companion_folder)), remembered_(std::move(remembered)) {}

  // None when the phone's revision `have` is current, or when the store cannot be read.
  std::optional<zarvo_remote::desktop::CatalogSnapshot> catalog_for(const tavo_storage::Store& store,
                                                                    std::optional<std::int64_t> have,
                                                                    tavo_core::Instant now);
  std::optional<ipc::CatalogState> remembered() const;

 private:
  std::filesystem::path companion_folder_;
  mutable std::mutex mutex_;
  std::optional<ipc::CatalogState> remembered_;
};

}  // namespace tavo_app::services::companion
