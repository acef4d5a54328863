#pragma once
// The clients and projects of the last build, read again only when a write touched one of them
// or the store's writes cannot be followed from their change sets (see StoreWatch): a timer's
// start or stop reads none of them. Builds may run on any thread, one at a time here.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tavo_app/snapshot/store_watch.hpp"
#include "tavo_core/records.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::snapshot {

struct Catalogue {
  std::vector<tavo_core::Client> clients;
  std::vector<tavo_core::Project> projects;
};

class CatalogueCache {
 public:
  // Both lists as list_clients and list_projects give them now; nothing when a read failed
  // (then nothing is kept and the next build reads both again).
  std::shared_ptr<const Catalogue> current(const tavo_storage::Store& store);

 private:
  std::mutex building_;
  StoreWatch watch_;
  std::optional<tavo_storage::ContentVersion> version_;  // of `kept_`
  std::shared_ptr<const Catalogue> kept_;
};

}  // namespace tavo_app::snapshot
