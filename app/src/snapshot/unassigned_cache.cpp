#include "tavo_app/snapshot/unassigned_cache.hpp"

namespace tavo_app::snapshot {

std::optional<std::vector<ipc::UnassignedEntry>> UnassignedCache::lookup(
    const tavo_storage::ContentVersion& version) const {
  std::lock_guard lock(mutex_);
  if (version_ != version) return std::nullopt;
  return entries_;
}

void UnassignedCache::store(const tavo_storage::ContentVersion& version, std::vector<ipc::UnassignedEntry> entries) {
  std::lock_guard lock(mutex_);
  version_ = version;
  entries_ = std::move(entries);
}

}  // namespace tavo_app::snapshot
