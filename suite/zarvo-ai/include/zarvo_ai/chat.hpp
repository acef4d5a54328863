#pragma once
// The chat operations of every AI backend, defined once: an ask that carries an answer schema
// and an ask that also hands its answer to a callback. Both run the backend's plain ask on the
// calling thread; a requested stop ends it, and with it a running child, and releases the
// request and the schema.

#include <stop_token>
#include <string>

#include "zarvo_ai/backend.hpp"

namespace zarvo_ai::chat {

// The plain ask's result unchanged: no backend here takes a schema, so the shape of the answer
// rests on the instructions inside the request.
AskResult ask_with_schema(const AiBackend& backend, AiRequest request, std::string schema, std::stop_token stop);

// On success the callback gets the whole answer once, on the thread that asked, and the same
// text is returned; a failure is returned without calling it.
AskResult ask_with_callback(const AiBackend& backend, AiRequest request, const TextCallback& on_text,
                            std::stop_token stop);

}  // namespace zarvo_ai::chat
