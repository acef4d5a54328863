#include "graph_service/lookup.hpp"

namespace zarvo_mcp::graph_service {

zarvo_graph::GraphResult<OrganizationNames> organization_names(zarvo_graph::GraphReader& reader) {
  TAVO_ASSIGN_OR_RETURN(auto organizations, reader.organizations());
  OrganizationNames names;
  for (auto& organization : organizations) names.emplace(organization.id, std::move(organization.name));
  return names;
}

zarvo_graph::GraphResult<TimeEntryLookup> TimeEntryLookup::load(zarvo_graph::GraphReader& reader) {
  TimeEntryLookup lookup;
  TAVO_ASSIGN_OR_RETURN(auto engagements, reader.engagements(false));
  for (auto& engagement : engagements)
    lookup.engagements_[engagement.id] = EngagementName{std::move(engagement.title), std::move(engagement.org_id)};
  TAVO_ASSIGN_OR_RETURN(lookup.organizations_, organization_names(reader));
  return lookup;
}

void TimeEntryLookup::annotate(nlohmann::json& object, const std::optional<std::string>& engagement_id,
                               const std::optional<std::string>& org_id) const {
  std::optional<std::string> organization = org_id;
  if (engagement_id) {
    if (const auto found = engagements_.find(*engagement_id); found != engagements_.end()) {
      if (!found->second.title.empty()) object["projectName"] = found->second.title;
      if (found->second.org_id) organization = found->second.org_id;
    }
  }
  if (!organization) return;
  if (const auto name = organizations_.find(*organization); name != organizations_.end())
    object["client"] = name->second;
}

}  // namespace zarvo_mcp::graph_service
