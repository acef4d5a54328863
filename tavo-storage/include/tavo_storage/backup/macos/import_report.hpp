#pragma once
// What an import of the macOS edition's store reports: the rows written, what had to change on
// the way, what the store held that the import does not know, the count checks against the
// backup's summary, and the webhook secrets it carried. Its one text form is the log form,
// which shows the secrets by count alone.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavo_storage/backup/coredata.hpp"

namespace tavo_storage::backup::macos {

// The tally of values not taken over as they were, per (table, column).
using LossyCounts = std::map<std::pair<std::string, std::string>, std::int64_t>;

// Identifiers replaced per table (missing, empty, or taken already).
struct ReassignedCounts {
  std::uint64_t clients = 0;
  std::uint64_t projects = 0;
  std::uint64_t entries = 0;
  std::uint64_t webhooks = 0;
  std::uint64_t deliveries = 0;
  std::uint64_t total() const { return clients + projects + entries + webhooks + deliveries; }
  friend bool operator==(const ReassignedCounts&, const ReassignedCounts&) = default;
};

// A reference to a row the store does not hold; it was written as NULL.
struct DanglingRef {
  std::string row_id;
  std::string_view entity;  // "project", "timeEntry", "webhookDelivery"
  std::string_view target;  // "client", "project", "webhook"
  std::int64_t target_pk = 0;
  friend bool operator==(const DanglingRef&, const DanglingRef&) = default;
};

struct LossyColumn {
  std::string table;
  std::string column;
  std::uint64_t rows = 0;
  friend bool operator==(const LossyColumn&, const LossyColumn&) = default;
};

// One count of the backup's summary against the rows found; it matches when both are equal.
struct CountCheck {
  std::string name;
  std::uint64_t expected = 0;
  std::uint64_t actual = 0;
  bool matches() const { return expected == actual; }
  // "{name} {expected} ≠ {actual}".
  std::string text() const;
  friend bool operator==(const CountCheck&, const CountCheck&) = default;
};

// A webhook's signing secret as the macOS store held it, under the id the webhook got here.
struct LegacyWebhookSecret {
  std::string webhook_id;
  std::string secret;
};

struct MacosImportReport {
  std::uint64_t clients = 0;
  std::uint64_t projects = 0;
  std::uint64_t entries = 0;
  std::uint64_t webhooks = 0;
  std::uint64_t deliveries = 0;
  std::uint64_t activity_samples = 0;
  std::uint64_t reassigned_ids = 0;  // the sum of `reassigned`
  ReassignedCounts reassigned;
  std::vector<DanglingRef> dangling_refs;
  std::uint64_t running_entries = 0;
  std::uint64_t open_deliveries = 0;  // status "pending" or "retrying"
  std::optional<coredata::CoreDataModel> claimed_model;
  std::optional<coredata::CoreDataModel> detected_model;
  std::vector<coredata::UnknownColumn> unknown_columns;
  std::vector<coredata::UnknownTable> unknown_tables;
  std::vector<std::string> unknown_entities;
  std::vector<std::string> missing_tables;
  std::vector<std::string> missing_columns;
  std::vector<LossyColumn> lossy_values;  // by table, then column
  std::optional<std::vector<CountCheck>> summary_check;
  std::vector<LegacyWebhookSecret> legacy_webhook_secrets;

  // A replaced id, a dangling reference, a loss, an unknown or missing part, or a count check
  // that does not match; running entries, open deliveries, models and secrets never are.
  bool needs_attention() const;
  // "MacosImportReport { clients: 1, ... }" with the dangling references by number, the count
  // checks by the joined text of those that do not match and the secrets as "<n redacted>".
  std::string log_form() const;
  // Moves the secrets out, leaving the report fit for logging.
  std::vector<LegacyWebhookSecret> take_legacy_webhook_secrets();
};

// The tally as a list, one entry per (table, column) with a loss, by table, then column.
std::vector<LossyColumn> lossy_columns(const LossyCounts& tally);

}  // namespace tavo_storage::backup::macos

namespace tavo_storage::backup {

// The texts of the checks that do not match, joined with ", "; empty when all match.
std::string join_with_comma(const std::vector<macos::CountCheck>& checks);

}  // namespace tavo_storage::backup
