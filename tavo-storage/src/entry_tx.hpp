#pragma once
// The write transactions of time entries: each runs its body once in the guarded write frame
// (suite path when a container is given) and gives the body's value with the captured rows.
// Every instant a body stores is cut to whole milliseconds; one `now` stamps one write.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/instant.hpp"
#include "db/guarded_write.hpp"
#include "tavo_storage/write_inputs.hpp"
#include "tavo_core/records.hpp"
#include "tavo_storage/records.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_storage/write_results.hpp"

namespace tavo_storage {

// The change areas of a write that touches time entries only.
inline const std::set<ChangeArea> kEntryChanges = {ChangeArea::TimeEntries};

using SuiteContainer = std::optional<std::filesystem::path>;
template <class T>
using TxResult = StoreResult<db::WriteOutcome<T>>;

TxResult<StartedEntry> insert_new_entry_tx(const Store& store, const SuiteContainer& container,
                                           std::string_view client_id, std::string_view project_id,
                                           const std::string& description, tavo_core::Instant start,
                                           tavo_core::Instant now);
// Stops every running entry at `now` (also when the new start lies earlier), then starts.
TxResult<StartedEntry> start_entry_replacing_tx(const Store& store, const SuiteContainer& container,
                                                std::string_view client_id, std::string_view project_id,
                                                const std::string& description, tavo_core::Instant start,
                                                tavo_core::Instant now);
TxResult<UpsertedEntry> upsert_entry_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                        const std::string& description, tavo_core::Instant start,
                                        tavo_core::Instant end, tavo_core::Instant now);
TxResult<EntryChange> end_entry_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                   tavo_core::Instant end, tavo_core::Instant now);
TxResult<AssignedEntry> assign_entry_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                        std::string_view project_id, std::optional<bool> billable,
                                        bool emit_created, tavo_core::Instant now);
TxResult<EntryChange> update_entry_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                      bool unlock_invoiced, const EntryUpdate& update, TimeZone tz,
                                      tavo_core::Instant now);
TxResult<SuiteEditedEntry> update_entry_from_action_tx(const Store& store, const SuiteContainer& container,
                                                       std::string_view id, bool enforce_invoice_lock,
                                                       const SuiteEntryEdit& edit, TimeZone tz, tavo_core::Instant now);
// `id` is "remote-" followed by the phone's id; start and end are already validated and clamped.
TxResult<ImportedEntry> import_remote_entry_tx(const Store& store, const SuiteContainer& container,
                                               std::string_view id, const RemoteEntry& remote,
                                               tavo_core::Instant start, tavo_core::Instant end, TimeZone tz,
                                               tavo_core::Instant now);
// Ends the entry at `proposal_end` when it lies strictly inside it; always drops its AI review.
TxResult<TrimmedByProposal> accept_day_proposals_tx(const Store& store, const SuiteContainer& container,
                                                    std::string_view entry_id, tavo_core::Instant proposal_end,
                                                    TimeZone tz, tavo_core::Instant now);

// Saves an edited copy of a stored entry; a copy with an end stops the entry there.
TxResult<EntryChange> stop_entry_tx(const Store& store, const SuiteContainer& container, const tavo_core::TimeEntry& copy,
                                    TimeZone tz, tavo_core::Instant now);
TxResult<EntryChange> update_running_entry_tx(const Store& store, const SuiteContainer& container,
                                              std::string_view id, const RunningEntryUpdate& update,
                                              tavo_core::Instant now);
TxResult<EntryChange> create_entry_tx(const Store& store, const SuiteContainer& container,
                                      const ManualEntryInput& input, TimeZone tz, tavo_core::Instant now);
TxResult<std::vector<ChangeRecord>> delete_entry_tx(const Store& store, const SuiteContainer& container,
                                                    std::string_view id, bool unlock_invoiced);
// Whether a mark was inserted or deleted.
TxResult<bool> set_entry_ignored_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                    bool ignored, tavo_core::Instant now);
// The deleted entry's time_entry_deleted record, none when no row was there. An invoiced entry
// is refused.
TxResult<std::optional<ChangeRecord>> discard_entry_tx(const Store& store, const SuiteContainer& container, std::string_view id);
// The number of deleted rows.
// Deletes every entry and gives the ids it deleted; deletes nothing and gives none when an
// entry is missing from the safety copy (written after it).
TxResult<std::optional<std::vector<std::string>>> reset_all_entries_tx(const Store& store,
                                                                       const SuiteContainer& container,
                                                                       const std::optional<std::filesystem::path>& copy);
// Writes the row as given: no check, no stamp.
TxResult<std::monostate> save_entry_row_tx(const Store& store, const SuiteContainer& container, const tavo_core::TimeEntry& entry);
// Runs the entry again from its stored start, with one time_entry_updated record. An invoiced
// entry is refused.
TxResult<EntryChange> resume_entry_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                    tavo_core::Instant now);

}  // namespace tavo_storage
