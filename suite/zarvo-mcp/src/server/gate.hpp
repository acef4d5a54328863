#pragma once
// The sensitive-data gate: ranvo's financial data and pelu's meeting content reach the client
// only for a call confirmed with sensitive_data_confirmed: true that the owning application's
// setting, or the user's answer to the client's question, allows.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "graph_service/data_access.hpp"
#include "protocol/client_channel.hpp"
#include "server/state.hpp"
#include "zarvo_graph/error.hpp"

namespace zarvo_mcp::server {

struct AccessDecision {
  bool financial = false;
  bool meeting_content = false;
  std::optional<std::string> refusal;  // present exactly when a requested kind is not granted
};

// Grants what the settings allow; asks the user once (with elicitation) for the rest.
AccessDecision confirm_sensitive(const ServerState& state, protocol::ClientChannel& channel, bool financial,
                                 bool meeting_content, std::string_view tool);

struct GatedResult {
  bool is_error = false;
  std::string text;
};

using GatedBody = std::function<zarvo_graph::GraphResult<std::string>(graph_service::DataAccess&)>;

// Unconfirmed: one run that shows nothing sensitive. Confirmed: a probe run that may see
// everything tells what is touched, the decision grants, and a final run shows what was granted.
GatedResult run_gated(const ServerState& state, protocol::ClientChannel& channel, bool confirmed,
                      std::string_view tool, const GatedBody& body);

// The checks before list_nodes runs: a refusal text, or the grants for the body.
struct Precheck {
  std::optional<std::string> refusal;
  graph_service::DataAccess access;
};
Precheck list_nodes_precheck(const ServerState& state, protocol::ClientChannel& channel, bool confirmed,
                             std::string_view node_type);
// The refusal before the meetings reader runs, or nothing when it may.
std::optional<std::string> transcript_precheck(const ServerState& state, protocol::ClientChannel& channel,
                                               bool confirmed);

}  // namespace zarvo_mcp::server
