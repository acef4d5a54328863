#pragma once
// List builders of the tool answers: node views of found or listed nodes with readable names,
// and the ready lines of the billing summary.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "graph_service/data_access.hpp"
#include "graph_service/lookup.hpp"
#include "zarvo_graph/node_record.hpp"

namespace zarvo_mcp::graph_service {

// One ready group of the billing summary: billable, not invoiced time of one engagement in one
// currency.
struct ReadinessRow {
  std::string engagement_id;  // "—" for entries without an engagement
  std::string currency;
  std::int64_t ready_minutes = 0;
  std::int64_t ready_cents = 0;
  std::int64_t entry_count = 0;
};

// The node view of each node, in order; with a lookup, each object view gains projectName and
// client from the string members engagementId and orgId of its props.
nlohmann::json search_hits_json(const std::vector<zarvo_graph::NodeRecord>& nodes, DataAccess& access,
                                const TimeEntryLookup* lookup);
// engagementId, currency, readyMinutes, readyCents, entryCount, then the engagement's names.
nlohmann::json readiness_rows_json(const std::vector<ReadinessRow>& rows, const TimeEntryLookup& lookup);

}  // namespace zarvo_mcp::graph_service
