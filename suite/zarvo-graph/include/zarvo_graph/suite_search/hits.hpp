#pragma once
// The mapping of a node to its search hit and the lookups it needs, cached per search call.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarvo_graph/graph_reader.hpp"
#include "zarvo_graph/node_record.hpp"
#include "zarvo_graph/suite_search/hit_records.hpp"
#include "zarvo_graph/suite_search/kind.hpp"

namespace zarvo_graph::suite_search {

// The reader and the lookups of one search call: each engagement and organization is read at
// most once, the contacts' actions at the first contact hit. One thread, one call.
class SearchContext {
 public:
  explicit SearchContext(GraphReader& reader) : reader_(reader) {}

  GraphReader& reader() { return reader_; }

  struct EngagementLabels {
    std::optional<std::string> title;
    std::optional<std::string> org_id;
  };
  // The caches, filled by the lookups below.
  std::map<std::string, EngagementLabels> engagements;
  std::map<std::string, std::optional<std::string>> organizations;
  std::optional<std::vector<SuiteSearchAction>> contact_actions;

 private:
  GraphReader& reader_;
};

// The project and client labels of a time entry: its engagement's title and organization's
// name, or else the part of its subtitle after " · " as the project.
std::pair<std::optional<std::string>, std::optional<std::string>> time_entry_labels(SearchContext& context,
                                                                                  const NodeRecord& node);
// The name of the organization the id (or the id of the suite URN) names.
std::optional<std::string> organization_name(SearchContext& context, const std::optional<std::string>& id_or_urn);
// Never fails: lookups that fail leave values absent.
SuiteSearchHit hit_for_node(SuiteSearchKind kind, const NodeRecord& node, SearchContext& context);

}  // namespace zarvo_graph::suite_search
