#pragma once
// What an AI backend is asked, and the interface through which callers hold one.

#include <cstdint>
#include <functional>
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

// Receives the whole answer text once.
using TextCallback = std::function<void(const std::string&)>;

// Asks block their thread until the answer, an error, or the stop (which ends a running child).
// Any thread; the backend stays valid until the ask returns.
class AiBackend {
 public:
  virtual ~AiBackend() = default;
  virtual std::string name() const = 0;
  virtual std::uint32_t fixed_number() const = 0;
  virtual AskResult ask(const AiRequest& request, std::stop_token stop) const = 0;
  // The chat operations, the same for every backend (zarvo_ai/chat.hpp): the schema is a JSON
  // text that is not passed on; the callback gets the answer of a successful ask.
  virtual AskResult ask_with_schema(AiRequest request, std::string schema, std::stop_token stop) const;
  virtual AskResult ask_with_callback(AiRequest request, const TextCallback& on_text, std::stop_token stop) const;
  virtual bool flag() const = 0;
};

}  // namespace zarvo_ai
