#include "graph_service/results.hpp"

#include "graph_service/node_view.hpp"

namespace zarvo_mcp::graph_service {
namespace {

std::optional<std::string> string_member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

nlohmann::json search_hits_json(const std::vector<zarvo_graph::NodeRecord>& nodes, DataAccess& access,
                                const TimeEntryLookup* lookup) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& node : nodes) {
    nlohmann::json view = node_view(access, node);
    if (lookup && view.is_object()) {
      const auto props = view.find("props");
      const nlohmann::json& members = props != view.end() ? *props : nlohmann::json();
      lookup->annotate(view, string_member(members, "engagementId"), string_member(members, "orgId"));
    }
    out.push_back(std::move(view));
  }
  return out;
}

nlohmann::json readiness_rows_json(const std::vector<ReadinessRow>& rows, const TimeEntryLookup& lookup) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& row : rows) {
    nlohmann::json entry = {{"engagementId", row.engagement_id},
                            {"currency", row.currency},
                            {"readyMinutes", row.ready_minutes},
                            {"readyCents", row.ready_cents},
                            {"entryCount", row.entry_count}};
    lookup.annotate(entry, row.engagement_id, std::nullopt);
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace zarvo_mcp::graph_service
