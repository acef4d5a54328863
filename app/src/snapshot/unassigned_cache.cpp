#include "tavo_app/snapshot/unassigned_cache.hpp"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/snapshot/parts.hpp"
#include "tavo_app/snapshot/store_watch.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::snapshot {

namespace {

// The list's order, the store's: newest start first, entries without a start last, and
// entries that started at the same time by id, so both ways of building the list agree.
bool starts_after(const ipc::UnassignedEntry& a, const ipc::UnassignedEntry& b) {
  if (a.start_time.has_value() != b.start_time.has_value()) return a.start_time.has_value();
  if (a.start_time && *a.start_time != *b.start_time) return *a.start_time > *b.start_time;
  return a.id < b.id;
}

}  // namespace

struct UnassignedCache::Kept {
  std::mutex mutex;
  std::optional<tavo_storage::ContentVersion> version;  // of `entries`; nothing: read whole
  tavo_core::SharedList<ipc::UnassignedEntry> entries;
  std::shared_ptr<const std::string> text;  // of `entries`
  EntryIds ids;                   // of `entries`; only builds touch it, one at a time
  StoreWatch watch;               // only builds call it, one at a time
};

namespace {

EntryIds ids_of(const tavo_core::SharedList<ipc::UnassignedEntry>& entries) {
  EntryIds ids;
  for (const auto& entry : entries) ids.insert(ids.end(), entry.id);
  return ids;
}

// The kept list and text when the list read is the kept one again (a write that read the list
// anew but left it as it was), else the list read with its text written now.
UnassignedList kept_if_same(UnassignedCache::Kept& kept, UnassignedList read) {
  {
    std::lock_guard lock(kept.mutex);
    if (kept.text && kept.entries == read.entries) return UnassignedList{kept.entries, kept.text};
  }
  read.text = std::make_shared<const std::string>(ipc::unassigned_entries_text(read.entries.items()));
  return read;
}

}  // namespace

UnassignedCache::UnassignedCache() : kept_(std::make_shared<Kept>()) {}

std::optional<tavo_core::SharedList<ipc::UnassignedEntry>> UnassignedCache::lookup(const tavo_storage::ContentVersion& version) const {
  std::lock_guard lock(kept_->mutex);
  if (kept_->version != version) return std::nullopt;
  return kept_->entries;
}

tavo_storage::StoreResult<UnassignedList> UnassignedCache::current(const tavo_storage::Store& store) {
  std::lock_guard building(building_);
  Kept& kept = *kept_;
  // Taken before the reads, so that what they return is this version or newer.
  const auto version = store.content_version();
  const std::uint64_t generation = store.change_generation();
  std::optional<tavo_storage::ContentVersion> kept_at;
  {
    std::lock_guard lock(kept.mutex);
    kept_at = kept.version;
  }
  StoreWatch::Since since = kept.watch.since(store, kept_at, version ? std::optional(*version) : std::nullopt, generation);
  const bool whole = since.whole;
  EntryIds written = std::move(since.entries);
  if (!whole && written.empty()) {
    std::lock_guard lock(kept.mutex);
    kept.version = *version;  // only writes that leave the list alone (heartbeats, the catalogue's)
    return UnassignedList{kept.entries, kept.text};
  }

  if (whole) {
    auto read = store.unassigned_entries();
    if (!read) {
      std::lock_guard lock(kept.mutex);
      kept.version.reset();
      return tavo_core::err(std::move(read).error());
    }
    UnassignedList list = kept_if_same(kept, UnassignedList{entry_views(std::move(*read)), nullptr});
    EntryIds ids = ids_of(list.entries);
    std::lock_guard lock(kept.mutex);
    kept.ids = std::move(ids);
    if (version) kept.version = *version;
    else kept.version.reset();
    kept.entries = list.entries;
    kept.text = list.text;
    return list;
  }

  tavo_core::SharedList<ipc::UnassignedEntry> before;
  {
    std::lock_guard lock(kept.mutex);
    before = kept.entries;
  }
  // The written entries that are in the list now.
  std::vector<ipc::UnassignedEntry> joined;
  for (const auto& id : written) {
    auto read = store.unassigned_entry(id);
    if (!read) {
      std::lock_guard lock(kept.mutex);
      kept.version.reset();
      return tavo_core::err(std::move(read).error());
    }
    if (*read) joined.push_back(entry_view(std::move(**read)));
  }
  const auto is_written = [&](const ipc::UnassignedEntry& entry) { return written.contains(entry.id); };
  // The list changed only when a written entry left it or joined it; unchanged, the kept list
  // and its text serve again as they are. Looked up by id: a write names a few rows, the list
  // may hold many thousands.
  const bool left = std::any_of(written.begin(), written.end(), [&](const std::string& id) { return kept.ids.contains(id); });
  if (joined.empty() && !left) {
    std::lock_guard lock(kept.mutex);
    kept.version = *version;
    if (kept.text) return UnassignedList{before, kept.text};
  }
  std::vector<ipc::UnassignedEntry> entries;
  entries.reserve(before.size() + joined.size());
  std::copy_if(before.begin(), before.end(), std::back_inserter(entries), [&](const auto& e) { return !is_written(e); });
  for (const auto& id : written) {
    if (auto at = kept.ids.find(id); at != kept.ids.end()) kept.ids.erase(at);
  }
  for (auto& view : joined) {
    kept.ids.insert(view.id);
    const auto at = std::lower_bound(entries.begin(), entries.end(), view, starts_after);
    entries.insert(at, std::move(view));
  }
  UnassignedList list{std::move(entries), nullptr};
  list.text = std::make_shared<const std::string>(ipc::unassigned_entries_text(list.entries.items()));
  std::lock_guard lock(kept.mutex);
  kept.version = *version;
  kept.entries = list.entries;
  kept.text = list.text;
  return list;
}

}  // namespace tavo_app::snapshot
