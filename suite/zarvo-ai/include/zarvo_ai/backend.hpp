#pragma once
// What an AI backend is asked, and the interface through which callers hold one.

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "tavo_core/result.hpp"
#include "zarvo_ai/ai_error.hpp"

namespace zarvo_ai {

struct ChatTurn {
  enum class Role { user, assistant };
  std::string text;
  Role role = Role::user;
};

struct AiRequest {
  std::string system;
  std::vector<ChatTurn> turns;  // the last one is the question
  std::uint32_t max_tokens = 0;
};

using AskResult = tavo_core::Result<std::string, AiError>;

// Asks block their thread until the answer, an error, or the stop (which ends a running child).
class AiBackend {
 public:
  virtual ~AiBackend() = default;
  virtual std::string name() const = 0;
  virtual std::uint32_t fixed_number() const = 0;
  virtual AskResult ask(const AiRequest& request, std::stop_token stop) const = 0;
  // The command-line backends do not pass the schema on; they ask.
  virtual AskResult ask_with_schema(const AiRequest& request, const std::string& schema, std::stop_token stop) const = 0;
  virtual bool flag() const = 0;
};

}  // namespace zarvo_ai
