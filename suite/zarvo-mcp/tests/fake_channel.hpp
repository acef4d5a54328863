#pragma once
// A client that answers the server's requests from a script and counts them.

#include <nlohmann/json.hpp>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/client_channel.hpp"

namespace zarvo_mcp::testing {

class FakeChannel final : public protocol::ClientChannel {
 public:
  struct Sent {
    std::string method;
    nlohmann::json params;
  };

  // The next request is answered with this result (nothing: no answer).
  void answer(std::optional<nlohmann::json> result) { answers_.push_back(std::move(result)); }

  std::optional<nlohmann::json> request(std::string_view method, const nlohmann::json& params) override {
    sent.push_back(Sent{std::string(method), params});
    if (answers_.empty()) return std::nullopt;
    auto next = std::move(answers_.front());
    answers_.pop_front();
    return next;
  }

  std::vector<Sent> sent;

 private:
  std::deque<std::optional<nlohmann::json>> answers_;
};

}  // namespace zarvo_mcp::testing
