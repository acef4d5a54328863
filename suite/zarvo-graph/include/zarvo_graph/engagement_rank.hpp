#pragma once
// The order in which the suite lists active engagements: those most recently tracked in this
// application first, then by lower-cased title.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "zarvo_graph/core_store/catalog_records.hpp"

namespace zarvo_graph {

inline constexpr std::uint64_t kNeverTracked = UINT64_MAX;

struct RankedEngagement {
  std::uint64_t recency = kNeverTracked;  // position of the newest time entry naming it
  std::string id;
  std::string title;
  std::optional<std::string> org_name;

  friend bool operator==(const RankedEngagement&, const RankedEngagement&) = default;
};

// Lower-cased engagement id -> position of the newest time entry that names it.
using RecencyMap = std::map<std::string, std::uint64_t>;
// Organization id -> name, both as stored.
using OrganizationNames = std::map<std::string, std::string>;

// The recency is looked up by the lower-cased id; the organization by its id exactly as stored.
RankedEngagement rank_engagement(Engagement engagement, const RecencyMap& recency, const OrganizationNames& names);

// Negative when a goes first, 0 when equal, positive when b goes first: smaller recency first,
// then the lower-cased titles in byte order.
int compare_ranked_engagements(const RankedEngagement& a, const RankedEngagement& b);

}  // namespace zarvo_graph
