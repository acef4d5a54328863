#pragma once
// The unassigned entries of the last build, kept current from the rows each store write
// changed: a build after a write re-reads only the entries that write touched. The whole list
// is read again when that cannot be trusted (StoreWatch says when). The list's compact text is kept with it, made once each time the list changes, so
// that a snapshot after a write that left the list alone writes none of it again. Builds may run
// on any thread; the store calls the cache's listener on the writing thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::snapshot {

// The list and its compact text (ipc::unassigned_entries_text of it), both shared with the cache.
struct UnassignedList {
  tavo_core::SharedList<ipc::UnassignedEntry> entries;
  std::shared_ptr<const std::string> text;
};

class UnassignedCache {
 public:
  UnassignedCache();

  // The list as unassigned_entries would give it now (newest start first), or the store's error.
  tavo_storage::StoreResult<UnassignedList> current(const tavo_storage::Store& store);

  // The kept list when it is the one of that version.
  std::optional<tavo_core::SharedList<ipc::UnassignedEntry>> lookup(const tavo_storage::ContentVersion& version) const;

  struct Kept;  // the list, the version it was read at, the entries written since

 private:
  std::mutex building_;  // one build at a time brings the list up to date
  std::shared_ptr<Kept> kept_;
};

}  // namespace tavo_app::snapshot
