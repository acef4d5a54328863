#pragma once
// What a store write reports about itself: the rows that change capture recorded and the data
// areas the operation declares, handed to the store's change listeners after the commit.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tavo_storage {

// A data area of the store, one byte.
enum class ChangeArea : std::uint8_t {
  Clients = 0,
  Projects = 1,
  TimeEntries = 2,
  WebhookConfigs = 3,
  WebhookDeliveries = 4,
  ActivitySamples = 5,
};

// One row of client, project or time_entry captured during a write transaction.
struct ChangedRow {
  ChangeArea table = ChangeArea::TimeEntries;  // Clients, Projects or TimeEntries
  std::string id;                              // as stored
  bool deleted = false;                        // the last captured change was a delete
  friend bool operator==(const ChangedRow&, const ChangedRow&) = default;
};

struct StoreChangeSet {
  std::vector<ChangedRow> rows;  // in the order the capture table returned them
  std::set<ChangeArea> areas;    // declared by the operation, whatever it changed
};

}  // namespace tavo_storage
