#include "graph_service/entries.hpp"

#include <cmath>

#include "graph_service/node_view.hpp"
#include "protocol/json_text.hpp"
#include "zarvo_graph/action_registry/descriptor.hpp"

namespace zarvo_mcp::graph_service {
namespace {

nlohmann::json rate_number(double rate) {
  if (!std::isfinite(rate)) return nullptr;
  if (rate == std::trunc(rate) && std::fabs(rate) < 9e15) return static_cast<std::int64_t>(rate);
  return rate;
}

}  // namespace

nlohmann::json project_entry(const zarvo_graph::Engagement& engagement, const OrganizationNames& names) {
  nlohmann::json entry = {
      {"id", engagement.id}, {"name", engagement.title}, {"status", engagement.archived ? "archived" : "active"}};
  if (engagement.default_hourly_rate) entry["hourlyRate"] = rate_number(*engagement.default_hourly_rate);
  if (engagement.org_id) {
    if (const auto name = names.find(*engagement.org_id); name != names.end()) entry["client"] = name->second;
  }
  return entry;
}

nlohmann::json action_entry(const zarvo_graph::ActionRegistration& action) {
  namespace registry = zarvo_graph::action_registry;
  nlohmann::json entry = {
      {"actionId", action.action_id}, {"app", std::string(action.app.id())}, {"title", action.title}};
  const auto descriptor = registry::parse_action_descriptor(action.dispatch_json);
  if (descriptor.safe) entry["safe"] = true;
  if (registry::descriptor_user_only(action.dispatch_json)) {
    entry["mcpInvocable"] = false;
    entry["userOnly"] = kUserOnlyNotice;
  } else if (!descriptor.safe) {
    // The dispatcher runs only actions marked safe; offering the others would only earn a refusal.
    entry["mcpInvocable"] = false;
  }
  nlohmann::json titles = nlohmann::json::object();
  if (descriptor.title_de) titles["de"] = *descriptor.title_de;
  if (descriptor.title_en) titles["en"] = *descriptor.title_en;
  if (!titles.empty()) entry["titles"] = std::move(titles);
  if (auto schema = protocol::parse_or_none(action.param_schema_json)) {
    if (schema->is_object()) {
      const auto description = schema->find("description");
      if (description != schema->end() && description->is_string()) entry["description"] = *description;
    }
    entry["paramSchema"] = std::move(*schema);
  }
  return entry;
}

nlohmann::json neighbor_entry(const zarvo_graph::EdgeWithNode& neighbor, DataAccess& access) {
  nlohmann::json entry = {{"edge", std::string(neighbor.edge.type.text())},
                          {"from", neighbor.edge.from_urn.to_string()},
                          {"to", neighbor.edge.to_urn.to_string()}};
  if (neighbor.node) entry["node"] = node_view(access, *neighbor.node);
  return entry;
}

std::string error_json(std::string_view message) { return protocol::pretty(nlohmann::json{{"error", message}}); }

std::vector<std::string> string_items(const nlohmann::json& array) {
  std::vector<std::string> out;
  if (!array.is_array()) return out;
  for (const auto& item : array)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

}  // namespace zarvo_mcp::graph_service
