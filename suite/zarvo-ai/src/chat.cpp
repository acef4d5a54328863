#include "zarvo_ai/chat.hpp"

#include <utility>

namespace zarvo_ai {

namespace chat {

AskResult ask_with_schema(const AiBackend& backend, AiRequest request, std::string schema, std::stop_token stop) {
  // Held only until the ask ends; nothing reads it.
  const std::string released = std::move(schema);
  return backend.ask(request, std::move(stop));
}

AskResult ask_with_callback(const AiBackend& backend, AiRequest request, const TextCallback& on_text,
                            std::stop_token stop) {
  auto answer = backend.ask(request, std::move(stop));
  if (answer && on_text) on_text(*answer);
  return answer;
}

}  // namespace chat

AskResult AiBackend::ask_with_schema(AiRequest request, std::string schema, std::stop_token stop) const {
  return chat::ask_with_schema(*this, std::move(request), std::move(schema), std::move(stop));
}

AskResult AiBackend::ask_with_callback(AiRequest request, const TextCallback& on_text, std::stop_token stop) const {
  return chat::ask_with_callback(*this, std::move(request), on_text, std::move(stop));
}

}  // namespace zarvo_ai
