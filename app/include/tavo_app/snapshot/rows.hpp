#pragma once
// The rows of the snapshot made from stored entries: the running timers in their display
// order, the minutes of today, and the panel's client rows with their projects and totals.
// Client and project ids are matched lower-cased (all scripts); entry ids exactly.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/records.hpp"

namespace tavo_app::snapshot {

using tavo_core::Client;
using tavo_core::Instant;
using tavo_core::Project;
using tavo_core::TimeEntry;
using tavo_core::calc::earnings::EarningsContext;

// Earliest start first; an entry whose start cannot be read goes last; ties keep their order.
std::vector<TimeEntry> sort_running(std::vector<TimeEntry> running);

// One RunningTimer per entry with a readable start, in the given order. The client is the
// entry's own, else its project's; `isAgentSession` is exact membership in the set.
std::vector<ipc::RunningTimer> snapshot_entry_rows(std::span<const TimeEntry> running, const EarningsContext& billing,
                                                   const std::set<std::string>& agent_entry_ids);

// Whole minutes of the entries: elapsed ones for a running entry with a start, stored ones
// otherwise; saturates at the largest 64-bit value.
std::int64_t tracked_minutes(std::span<const TimeEntry> entries, Instant now);

// Lower-cased project id -> lower-cased client id, as orchestrator::lists::lowercase_association_map
// makes it.
using AssociationMap = std::unordered_map<std::string, std::string>;

// The mapped client of the entry's project, else the entry's own client, lower-cased; none
// when neither is there.
std::optional<std::string> entry_client_key(const AssociationMap& associations, const TimeEntry& entry);

// An active client with the latest start of its period entries.
struct ClientStart {
  const Client* client = nullptr;
  std::optional<Instant> latest_start;
};
std::vector<ClientStart> lowercase_lookup_rows(std::span<const Client> active_clients,
                                               const std::unordered_map<std::string, Instant>& latest_by_key);

// Latest start first, clients without one after; ties and the rest by lower-cased name in byte
// order (missing name as ""); stable.
std::vector<ClientStart> panel_client_order(std::vector<ClientStart> rows);

// The active clients' ids as stored.
std::set<std::string> collect_name_set(std::span<const Client> active_clients);

// What the panel's client rows are made from.
struct PanelGroupInputs {
  std::span<const ClientStart> ordered_clients;   // the active clients in panel order
  const std::set<std::string>* active_client_ids;  // as stored
  std::span<const TimeEntry> period_entries;
  std::span<const TimeEntry> running_sorted;       // in the order of the snapshot's timers
  std::span<const Project> active_projects;
  const AssociationMap* associations;              // over all projects
  const EarningsContext* billing;
  Instant now;
};

// One PanelClient per listed client: projects by name, totals in the client's currency
// (entries count for the client of their project), the running flag by the entry's client key.
std::vector<ipc::PanelClient> snapshot_grouped_rows(const PanelGroupInputs& in);

// Lower-cased name, byte order, shorter first on a common prefix; a missing name is "".
bool name_less(const std::optional<std::string>& a, const std::optional<std::string>& b);

}  // namespace tavo_app::snapshot
