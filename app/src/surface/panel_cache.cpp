#include "tavo_app/surface/panel_cache.hpp"

namespace tavo_app::snapshot {

bool same_key(const PanelCacheKey& a, const PanelCacheKey& b) {
  if (a.period.preset != b.period.preset) return false;
  const bool no_custom = !a.period.custom_start && !b.period.custom_start;
  const bool same_custom = a.period.custom_start == b.period.custom_start && a.period.custom_end == b.period.custom_end;
  if (!no_custom && !same_custom) return false;
  return a.data_revision == b.data_revision && a.local_day == b.local_day;
}

std::optional<PanelCacheEntry> PanelCache::lookup(const PanelCacheKey& key) const {
  std::lock_guard lock(mutex_);
  if (!entry_ || !same_key(entry_->key, key)) return std::nullopt;
  return entry_;
}

void PanelCache::store(PanelCacheEntry entry) {
  std::lock_guard lock(mutex_);
  entry_ = std::move(entry);
}

}  // namespace tavo_app::snapshot
