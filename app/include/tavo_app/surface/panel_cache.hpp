#pragma once
// The one-entry cache of the snapshot's panel data and day timeline. An entry serves while
// the panel is hidden and its key is unchanged: the panel's period with its custom days, the
// data revision and the local day it was built on (so midnight brings a fresh build).

#include <cstdint>
#include <mutex>
#include <optional>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_core/instant.hpp"

namespace tavo_app::snapshot {

// The panel's period as the surfaces hold it.
struct PanelPeriod {
  ipc::Period preset = ipc::Period::this_month;
  std::optional<tavo_core::Date> custom_start;
  std::optional<tavo_core::Date> custom_end;
};

struct PanelCacheKey {
  PanelPeriod period;
  std::uint64_t data_revision = 0;
  tavo_core::Date local_day;
};

// The presets match; both lack a custom start or both custom days match; same revision and day.
bool same_key(const PanelCacheKey& a, const PanelCacheKey& b);

struct PanelCacheEntry {
  PanelCacheKey key;
  ipc::PanelData panel;
  ipc::DayTimeline timeline;
};

class PanelCache {
 public:
  // A copy of the entry when its key matches.
  std::optional<PanelCacheEntry> lookup(const PanelCacheKey& key) const;
  void store(PanelCacheEntry entry);

 private:
  mutable std::mutex mutex_;
  std::optional<PanelCacheEntry> entry_;
};

}  // namespace tavo_app::snapshot
