#pragma once
// One JSON object per suite record in the listing answers, and the tools' soft error object.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "graph_service/data_access.hpp"
#include "graph_service/lookup.hpp"
#include "zarvo_graph/core_store/action_registration.hpp"
#include "zarvo_graph/core_store/catalog_records.hpp"
#include "zarvo_graph/graph_reader.hpp"

namespace zarvo_mcp::graph_service {

inline constexpr std::string_view kUserOnlyNotice =
    "only the user can start this in the zarvo apps; invoke_action refuses it";

// id, name, status, hourlyRate (whole values below 9e15 as integers) and client when known.
nlohmann::json project_entry(const zarvo_graph::Engagement& engagement, const OrganizationNames& names);
// actionId, app, title, safe, titles, description and paramSchema as the row has them;
// mcpInvocable false (with the userOnly notice) for an action that only the user may start or
// that the dispatcher would not run because it is not marked safe.
nlohmann::json action_entry(const zarvo_graph::ActionRegistration& action);
// edge, from, to and the node view of the other end when it was found.
nlohmann::json neighbor_entry(const zarvo_graph::EdgeWithNode& neighbor, DataAccess& access);

// {"error": message}, pretty.
std::string error_json(std::string_view message);
// The string elements of an array, in order; nothing for any other value.
std::vector<std::string> string_items(const nlohmann::json& array);

}  // namespace zarvo_mcp::graph_service
