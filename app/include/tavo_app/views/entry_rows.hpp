#pragma once
// The rows of the entry lists that the front end shows outside the snapshot: each entry with
// its client and project resolved, its minutes and earnings, its invoice and draft-invoice
// state, where it came from and whether it is ignored. Any thread that may read the store.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/ipc/results.hpp"
#include "tavo_app/services/data.hpp"
#include "tavo_core/result.hpp"
#include "tavo_storage/error.hpp"

namespace tavo_app::state {
class AppState;
}
namespace tavo_app::services::suite {
class SuiteEntrySync;
}

namespace tavo_app::services::data {

// The suite sync's side of the entries (invoice titles, edges).
using suite::SuiteEntrySync;

// Time-entry URN -> draft invoice URN from the container's core store: the "draft_covers" edges
// from the invoicing application's invoices to this application's entries. Empty when the core
// store is missing or cannot be read; never an error.
DraftInvoiceMap load_invoiced_entry_ids(const std::filesystem::path& container);

// The URN under which the draft map holds the entry.
std::string entry_urn(std::string_view entry_id);

// The per-entry rule; invoice titles come from the sync when there is one.
class EntryRowRules final : public EntryRowMaker {
 public:
  explicit EntryRowRules(const SuiteEntrySync* titles) : titles_(titles) {}
  ipc::EntryView entry_row_from_entry(const tavo_core::TimeEntry& entry,
                                      const tavo_core::calc::earnings::EarningsContext& context, tavo_core::Instant now,
                                      bool ignored, const DraftInvoiceMap& invoiced) const override;

 private:
  const SuiteEntrySync* titles_;
};

// One row per entry, in order. Clients, projects, billing defaults, ignored ids and the draft
// map are read once for the list; fails with the first store error of those reads. The suite
// store is read only while the store is attached to a suite container; `sync` may be null.
tavo_storage::StoreResult<std::vector<ipc::EntryView>> entry_rows_for_ui(const state::AppState& state,
                                                                         std::span<const tavo_core::TimeEntry> entries,
                                                                         const SuiteEntrySync* sync);

}  // namespace tavo_app::services::data
