#include "tavo_app/snapshot/store_watch.hpp"

#include <algorithm>
#include <mutex>

namespace tavo_app::snapshot {

using tavo_storage::ChangeArea;

bool EntryIdLess::operator()(std::string_view a, std::string_view b) const {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return lower(x) < lower(y); });
}

struct StoreWatch::Heard {
  std::mutex mutex;
  bool listening = false;
  EntryIds written;               // entry ids written since
  bool catalogue = false;         // a client or project written since
  bool whole = false;             // a write the written ids do not describe
  std::uint64_t heard = 0;        // change sets this watch was given
  std::uint64_t heard_at_build = 0;  // `heard` at the last build
  std::uint64_t offset = 0;       // the store's change generation less `heard`, when read whole

  void hear(const tavo_storage::StoreChangeSet& change) {
    std::lock_guard lock(mutex);
    ++heard;
    bool entries_named = false;
    for (const auto& row : change.rows) {
      if (row.table == ChangeArea::TimeEntries) {
        written.insert(row.id);
        entries_named = true;
      } else {
        catalogue = true;
        if (row.deleted) whole = true;
      }
    }
    if (change.areas.contains(ChangeArea::TimeEntries) && !entries_named) whole = true;
    if (change.areas.contains(ChangeArea::Clients) || change.areas.contains(ChangeArea::Projects)) catalogue = true;
  }
};

StoreWatch::StoreWatch() : heard_(std::make_shared<Heard>()) {}

StoreWatch::Since StoreWatch::since(const tavo_storage::Store& store,
                                    const std::optional<tavo_storage::ContentVersion>& kept_at,
                                    const std::optional<tavo_storage::ContentVersion>& version,
                                    std::uint64_t generation) {
  Heard& h = *heard_;
  std::lock_guard lock(h.mutex);
  if (!h.listening) {
    h.listening = true;
    store.add_change_listener([weak = std::weak_ptr<Heard>(heard_)](const tavo_storage::StoreChangeSet& change) {
      if (auto alive = weak.lock()) alive->hear(change);
    });
  }
  // The store's own connection wrote only through writes whose change sets arrived: none is
  // being announced now, and when its count of changed rows moved, a change set came since.
  // (A write on the store's connection outside the store's methods is not announced; the
  // heartbeat's is one, and it leaves entries and catalogue alone. Another such write passes
  // unseen when a change set came in the same interval: the store does not count its own
  // writes apart from others on its connection.)
  const bool announced =
      version && kept_at && (version->own_changes == kept_at->own_changes || h.heard > h.heard_at_build);
  Since out;
  if (announced && !h.whole && kept_at->data_version == version->data_version &&
      kept_at->schema_version == version->schema_version && generation == h.offset + h.heard) {
    out.whole = false;
    out.entries.swap(h.written);
    out.catalogue = h.catalogue;
  } else {
    h.written.clear();
    h.whole = false;
    h.offset = generation - h.heard;
  }
  h.catalogue = false;
  h.heard_at_build = h.heard;
  return out;
}

}  // namespace tavo_app::snapshot
