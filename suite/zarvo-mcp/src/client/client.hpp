#pragma once
// What the AI client declared it can do, and the two requests the server sends it: the user's
// yes or no (elicitation/create) and the client's workspace folders (roots/list).

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/client_channel.hpp"

namespace zarvo_mcp::client {

struct Capabilities {
  bool elicitation = false;  // capabilities.elicitation is an object
  bool roots = false;        // capabilities.roots is an object
};

// From the initialize params; both false when they or their capabilities are no object.
Capabilities capabilities(const nlohmann::json& params);

enum class ElicitationOutcome { Allowed, Declined, NoAnswer };

// Asks the user through the client; only for a client that declared elicitation.
ElicitationOutcome ask_permission(protocol::ClientChannel& channel, std::string_view message);

// The client's workspace folders, or nothing without a result holding a roots array; only for a
// client that declared roots.
std::optional<std::vector<std::filesystem::path>> list_roots(protocol::ClientChannel& channel);

// A local path from a file: URI with an empty or "localhost" authority, percent-decoded, valid
// UTF-8; "/C:/x" becomes "C:/x". Nothing for anything else.
std::optional<std::string> file_uri_to_path(std::string_view uri);

}  // namespace zarvo_mcp::client
