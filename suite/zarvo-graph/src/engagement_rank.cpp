#include "zarvo_graph/engagement_rank.hpp"

#include "tavo_core/unicode.hpp"

namespace zarvo_graph {

RankedEngagement rank_engagement(Engagement engagement, const RecencyMap& recency, const OrganizationNames& names) {
  RankedEngagement row;
  if (const auto it = recency.find(tavo_core::unicode::to_lower(engagement.id)); it != recency.end())
    row.recency = it->second;
  if (engagement.org_id) {
    if (const auto it = names.find(*engagement.org_id); it != names.end()) row.org_name = it->second;
  }
  row.id = std::move(engagement.id);
  row.title = std::move(engagement.title);
  return row;
}

int compare_ranked_engagements(const RankedEngagement& a, const RankedEngagement& b) {
  if (a.recency != b.recency) return a.recency < b.recency ? -1 : 1;
  const int order = tavo_core::unicode::to_lower(a.title).compare(tavo_core::unicode::to_lower(b.title));
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace zarvo_graph
