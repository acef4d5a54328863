#pragma once
// The invoicing application's invoices on this application's time entries: an issued invoice
// writes its URN into every billed entry and freezes the entry's earnings (the entry becomes
// read-only here); a cancelled one clears both again on the entries it had locked.
//
// Threads: the drain's, under the sync lock.

#include <optional>
#include <string>

#include "tavo_core/records.hpp"
#include "tavo_core/result.hpp"
#include "zarvo_graph/event_record.hpp"

namespace tavo_zarvo::sync {
class SuiteSync;
class SyncError;
}

namespace tavo_zarvo::sync::invoices {

// The local entry a URN of "entryURNs" names: none for anything but zarvo:tavo/timeentry/<id>
// or an entry that is gone.
tavo_core::Result<std::optional<tavo_core::TimeEntry>, SyncError> entry_for_urn(SuiteSync& sync,
                                                                                const std::string& urn);

// "invoice.issued": each listed entry once, unless it already carries this invoice.
tavo_core::Result<void, SyncError> handle_invoice_issued(SuiteSync& sync, const zarvo_graph::EventRecord& event);
// "invoice.canceled": only the listed entries that this invoice locked, so a cancelled invoice
// never unlocks an entry another invoice bills.
tavo_core::Result<void, SyncError> handle_invoice_canceled(SuiteSync& sync, const zarvo_graph::EventRecord& event);

}  // namespace tavo_zarvo::sync::invoices
