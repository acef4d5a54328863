#pragma once
// Which of this application's time entries an invoice in the suite store covers: the read of
// the suite store's invoice links that the suite reader provides. The change-bus handler keeps
// its own copy of the result.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tavo_core/result.hpp"

namespace tavo_app::services::data {

class InvoicedEntryReader {
 public:
  virtual ~InvoicedEntryReader() = default;
  // The entries' ids in the suite store's order; the error text when the suite store of the
  // container cannot be opened or read (as opposed to an empty list: nothing is invoiced).
  virtual tavo_core::Result<std::vector<std::string>, std::string> load_invoiced_entry_ids(
      const std::filesystem::path& container) const = 0;
};

// The reader over the container's core store: the entries that the invoicing application's
// draft invoices cover ("draft_covers" edges), by entry id in the order of their URN text. A
// missing core store covers nothing; one that cannot be opened or read is an error. Any thread.
std::shared_ptr<const InvoicedEntryReader> suite_invoiced_entry_reader();

}  // namespace tavo_app::services::data
