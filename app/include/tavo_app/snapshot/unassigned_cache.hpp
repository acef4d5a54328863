#pragma once
// The unassigned entries of the last build, with the store's content version they were read
// at. Every build lists every entry without a project, so while nothing was written since,
// the list is served from here instead of being read and converted again.

#include <mutex>
#include <optional>
#include <vector>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::snapshot {

class UnassignedCache {
 public:
  // A copy of the list when it was read at this version.
  std::optional<std::vector<ipc::UnassignedEntry>> lookup(const tavo_storage::ContentVersion& version) const;
  // `version` is the one taken before the read.
  void store(const tavo_storage::ContentVersion& version, std::vector<ipc::UnassignedEntry> entries);

 private:
  mutable std::mutex mutex_;
  std::optional<tavo_storage::ContentVersion> version_;
  std::vector<ipc::UnassignedEntry> entries_;
};

}  // namespace tavo_app::snapshot
