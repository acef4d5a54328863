#pragma once
// The billing readiness of tracked time: billable, not invoiced time per engagement and
// currency, and the entries that cannot be billed yet for want of a rate or a client.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph_service/data_access.hpp"
#include "graph_service/results.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/node_record.hpp"

namespace zarvo_mcp::graph_service {

inline constexpr std::string_view kNoEngagementKey = "\xE2\x80\x94";  // U+2014

struct TimeEntryFacts {
  std::string urn;
  std::string currency_code;
  std::optional<std::string> invoice_ref;
  std::optional<std::string> engagement_id;
  std::optional<std::string> org_id;
  std::int64_t billed_minutes = 0;
  std::int64_t rate_cents = 0;
  bool billable = false;
};

struct Readiness {
  std::vector<ReadinessRow> ready;  // by engagement key, then currency, in byte order
  std::vector<std::string> rate_missing;  // sorted
  std::vector<std::string> unassigned;    // sorted
};

// The billing facts of one time-entry node; nothing when its props are no object, lack a finite
// billedMinutes or effectiveRateCents, or a non-empty currencyCode.
std::optional<TimeEntryFacts> time_entry_facts(const zarvo_graph::NodeRecord& node);
Readiness billing_readiness(const std::vector<TimeEntryFacts>& facts);

// {"rateMissing", "ready", "scanned", "unassigned"} over every time-entry node of the store.
zarvo_graph::GraphResult<std::string> engagement_summary(DataAccess& access);

}  // namespace zarvo_mcp::graph_service
