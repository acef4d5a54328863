#pragma once
// The entry rows the front end lists outside the snapshot, as the list helpers reach them: the
// per-entry rule is the entry commands' own and reaches them through this interface.

#include <string>
#include <unordered_map>

#include "tavo_app/ipc/results.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"

namespace tavo_app::services::data {

// Time-entry URN -> URN of the draft invoice that covers the entry.
using DraftInvoiceMap = std::unordered_map<std::string, std::string>;

class EntryRowMaker {
 public:
  virtual ~EntryRowMaker() = default;
  // The front end's row of one entry; cannot fail.
  virtual ipc::EntryView entry_row_from_entry(const tavo_core::TimeEntry& entry,
                                              const tavo_core::calc::earnings::EarningsContext& context,
                                              tavo_core::Instant now, bool ignored,
                                              const DraftInvoiceMap& invoiced) const = 0;
};

}  // namespace tavo_app::services::data
