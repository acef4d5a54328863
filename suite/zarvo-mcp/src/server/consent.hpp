#pragma once
// The user's agreement to one invoke_action run: none needed for a read-only action, the
// client's question when it can ask, else the owning application's own question after the run
// is queued; otherwise a refusal that tells the assistant what the user can do. Called on the
// server's one request thread.

#include <string>
#include <string_view>

#include "protocol/client_channel.hpp"
#include "server/state.hpp"
#include "zarvo_graph/core_store/action_registration.hpp"
#include "zarvo_graph/error.hpp"

namespace zarvo_mcp::server {

// The tool's text: a refusal as the error object, or the run's result object. Only the store's
// failures are errors; nothing is asked or queued after a refusal.
zarvo_graph::GraphResult<std::string> confirm_action(const ServerState& state, std::string_view action_id,
                                                     std::string_view params, protocol::ClientChannel& channel);

// The yes/no question about one run: the owner, the title and id, up to twelve parameters in
// key order (key and value without control characters, each cut to 200 characters), "Allow it?".
std::string action_question(const zarvo_graph::ActionRegistration& action, std::string_view params);

}  // namespace zarvo_mcp::server
