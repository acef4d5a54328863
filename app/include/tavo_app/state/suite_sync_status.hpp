#pragma once
// What the suite sync reports of itself to the windows: the instant of its last failed run,
// behind its own lock. The sync records into it; the snapshot shows it as
// suite.ranvoSyncFailedAt.

#include <mutex>
#include <optional>

#include "tavo_core/instant.hpp"

namespace tavo_app::state {

class SuiteSyncStatus {
 public:
  void set_failed_at(std::optional<tavo_core::Instant> at) {
    std::lock_guard lock(mutex_);
    failed_at_ = at;
  }
  std::optional<tavo_core::Instant> failed_at() const {
    std::lock_guard lock(mutex_);
    return failed_at_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<tavo_core::Instant> failed_at_;
};

}  // namespace tavo_app::state
