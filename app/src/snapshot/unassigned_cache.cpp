#include "tavo_app/snapshot/unassigned_cache.hpp"

#include <algorithm>
#include <iterator>
#include <set>

#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/snapshot/parts.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::snapshot {

namespace {

using tavo_storage::ChangeArea;

// The list's order, the store's: newest start first, entries without a start last, and
// entries that started at the same time by id, so both ways of building the list agree.
bool starts_after(const ipc::UnassignedEntry& a, const ipc::UnassignedEntry& b) {
  if (a.start_time.has_value() != b.start_time.has_value()) return a.start_time.has_value();
  if (a.start_time && *a.start_time != *b.start_time) return *a.start_time > *b.start_time;
  return a.id < b.id;
}

}  // namespace

// Entry ids compare without ASCII case, as the store's do; looked up without a copy of the id.
struct UnassignedIdLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return lower(x) < lower(y); });
  }
};
using UnassignedIds = std::set<std::string, UnassignedIdLess>;

struct UnassignedCache::Kept {
  std::mutex mutex;
  bool listening = false;
  std::optional<tavo_storage::ContentVersion> version;  // of `entries`; nothing: read whole
  tavo_core::SharedList<ipc::UnassignedEntry> entries;
  std::shared_ptr<const std::string> text;  // of `entries`
  UnassignedIds ids;              // of `entries`; only builds touch it, one at a time
  UnassignedIds written;          // entry ids written since
  bool whole = false;             // a write the written ids do not describe
  std::uint64_t heard = 0;        // change sets this cache was given
  std::uint64_t heard_at_build = 0;  // `heard` when the list was last brought up to date
  std::uint64_t offset = 0;       // the store's change generation less `heard`, when read whole

  void hear(const tavo_storage::StoreChangeSet& change) {
    std::lock_guard lock(mutex);
    ++heard;
    bool entries_named = false;
    for (const auto& row : change.rows) {
      if (row.table == ChangeArea::TimeEntries) {
        written.insert(row.id);
        entries_named = true;
      } else if (row.deleted) {
        whole = true;
      }
    }
    if (change.areas.contains(ChangeArea::TimeEntries) && !entries_named) whole = true;
  }
};

namespace {

UnassignedIds ids_of(const tavo_core::SharedList<ipc::UnassignedEntry>& entries) {
  UnassignedIds ids;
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
  {
    std::lock_guard lock(kept.mutex);
    if (!kept.listening) {
      kept.listening = true;
      store.add_change_listener([weak = std::weak_ptr<Kept>(kept_)](const tavo_storage::StoreChangeSet& change) {
        if (auto alive = weak.lock()) alive->hear(change);
      });
    }
  }
  // Taken before the reads, so that what they return is this version or newer.
  const auto version = store.content_version();
  const std::uint64_t generation = store.change_generation();

  UnassignedIds written;
  bool whole = true;
  {
    std::lock_guard lock(kept.mutex);
    // The store's own connection wrote only through writes whose change sets arrived: none is
    // being announced now, and when its count of changed rows moved, a change set came since.
    // (A write on the store's connection outside the store's methods is not announced; the
    // heartbeat's is one, and it leaves the list alone.)
    const bool announced = version && kept.version &&
                           (version->own_changes == kept.version->own_changes || kept.heard > kept.heard_at_build);
    if (announced && !kept.whole && kept.version->data_version == version->data_version &&
        kept.version->schema_version == version->schema_version && generation == kept.offset + kept.heard) {
      whole = false;
      kept.heard_at_build = kept.heard;
      written.swap(kept.written);
      if (written.empty()) {
        kept.version = *version;  // only writes that leave the list alone (heartbeats)
        return UnassignedList{kept.entries, kept.text};
      }
    } else {
      kept.written.clear();
      kept.whole = false;
      kept.offset = generation - kept.heard;
      kept.heard_at_build = kept.heard;
    }
  }

  if (whole) {
    auto read = store.unassigned_entries();
    if (!read) {
      std::lock_guard lock(kept.mutex);
      kept.version.reset();
      return tavo_core::err(std::move(read).error());
    }
    UnassignedList list = kept_if_same(kept, UnassignedList{entry_views(std::move(*read)), nullptr});
    UnassignedIds ids = ids_of(list.entries);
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
