#pragma once
// Readable names for ids in tool answers: organisations by id, and engagements (projects) with
// their organisation, loaded from the core store for one call.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "zarvo_graph/graph_reader.hpp"

namespace zarvo_mcp::graph_service {

using OrganizationNames = std::unordered_map<std::string, std::string>;

// Every organisation's name by id; the first row read wins.
zarvo_graph::GraphResult<OrganizationNames> organization_names(zarvo_graph::GraphReader& reader);

class TimeEntryLookup {
 public:
  struct EngagementName {
    std::string title;
    std::optional<std::string> org_id;
  };

  // All engagements, archived ones too (a later row of the same id wins), and the organisation
  // names.
  static zarvo_graph::GraphResult<TimeEntryLookup> load(zarvo_graph::GraphReader& reader);

  // Adds projectName (a known engagement with a title) and client (the engagement's own
  // organisation, else the given one, when its name is known).
  void annotate(nlohmann::json& object, const std::optional<std::string>& engagement_id,
                const std::optional<std::string>& org_id) const;

 private:
  std::unordered_map<std::string, EngagementName> engagements_;
  OrganizationNames organizations_;
};

}  // namespace zarvo_mcp::graph_service
