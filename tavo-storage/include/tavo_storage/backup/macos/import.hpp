#pragma once
// The import of the macOS edition's Core Data store into a fresh app store: every row of the six
// entity tables converted, identifiers kept where they can be, references rebuilt through the
// rows imported before, the row counts reconciled afterwards. Runs on the caller's thread with
// the two connections it is given; it writes only the destination, inside the caller's open
// transaction, and never commits.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tavo_storage/backup/macos/import_report.hpp"
#include "tavo_storage/backup/summary.hpp"
#include "tavo_storage/error.hpp"

namespace zarvo_graph::sqlite {
class Connection;
}

namespace tavo_storage::backup::macos {

// Rows of clients, projects, entries, webhooks, deliveries and activity samples, in this order.
using TableCounts = std::array<std::uint64_t, 6>;

// What one import carries from table to table.
struct ImportState {
  std::set<std::string> client_ids, project_ids, entry_ids, webhook_ids, delivery_ids;  // lower-cased
  std::map<std::int64_t, std::string> client_keys, project_keys, webhook_keys;          // Z_PK to id
  TableCounts written{};
  ReassignedCounts reassigned;
  std::uint64_t running_entries = 0;
  std::uint64_t open_deliveries = 0;
  LossyCounts lossy;
  std::vector<DanglingRef> dangling;
  std::vector<LegacyWebhookSecret> secrets;
};

// The whole import: probe, model check, the six tables in order, reconciliation, report.
StoreResult<MacosImportReport> import_macos_store(zarvo_graph::sqlite::Connection& source,
                                                  zarvo_graph::sqlite::Connection& destination,
                                                  const std::optional<BackupSummary>& summary);

StoreStatus import_webhooks(zarvo_graph::sqlite::Connection& source, zarvo_graph::sqlite::Connection& destination,
                            ImportState& state);
StoreStatus import_webhook_deliveries(zarvo_graph::sqlite::Connection& source,
                                      zarvo_graph::sqlite::Connection& destination, ImportState& state);
StoreStatus import_activity_samples(zarvo_graph::sqlite::Connection& source,
                                    zarvo_graph::sqlite::Connection& destination, ImportState& state);

// The six app tables' rows; a table that does not exist counts 0.
StoreResult<TableCounts> store_row_counts(zarvo_graph::sqlite::Connection& destination);
// "clients", "projects", "entries", "webhooks", "deliveries", "activitySamples": source as
// expected, destination as actual.
std::vector<CountCheck> reconciliation_checks(const TableCounts& source, const TableCounts& destination);
// "clients", "projects", "entries": the summary's counts as expected, the source rows as actual.
std::vector<CountCheck> summary_checks(const BackupSummary& summary, const TableCounts& source);
// Backup IoFailed: "Abgleich nach dem Import fehlgeschlagen (<text>) — nichts wurde übernommen".
StoreError reconciliation_error(const std::string& mismatches);

}  // namespace tavo_storage::backup::macos
