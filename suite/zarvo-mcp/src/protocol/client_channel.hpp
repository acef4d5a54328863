#pragma once
// The handlers' only way to reach the AI client: one request, answered by the client's result.
// Called on the server's one thread, inside a handler.

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace zarvo_mcp::protocol {

class ClientChannel {
 public:
  virtual ~ClientChannel() = default;
  // Sends one request to the client and waits, without a time limit, for its answer; the
  // answer's `result`, or nothing (no answer, an error answer, end of input, an I/O error).
  virtual std::optional<nlohmann::json> request(std::string_view method, const nlohmann::json& params) = 0;
};

}  // namespace zarvo_mcp::protocol
