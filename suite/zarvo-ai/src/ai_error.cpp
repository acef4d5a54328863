#include "zarvo_ai/ai_error.hpp"

#include <fmt/format.h>

namespace zarvo_ai {

std::string AiError::text() const {
  switch (kind) {
    case Kind::Server: return fmt::format("Server error {}: {}", status, detail);
    case Kind::EmptyResponse: return "The model returned an empty response.";
    case Kind::MalformedOutput: return "The model returned malformed output: " + detail;
    case Kind::MissingApiKey: return "No API key is set.";
    case Kind::ModelUnavailable: return "The model \u201C" + detail + "\u201D is not available.";
    case Kind::Timeout:
      return "Summarization took too long and was stopped. Try again, or switch the backend in Settings \u2192 Summary.";
    case Kind::StreamError: return "The model reported an error while streaming: " + detail;
    case Kind::OutputLimit:
      return fmt::format("The answer was cut off at the model's output limit ({} tokens) and may be incomplete.", tokens);
    case Kind::InvalidBaseUrl: return "Invalid base URL for the OpenAI-compatible backend.";
    case Kind::UnreadableResponse: return "Could not read the response of the OpenAI-compatible backend.";
    case Kind::ApiError: return "API error: " + detail;
    case Kind::Unreachable: return fmt::format("Could not reach {} at {}: {}", detail, url, error);
    case Kind::NoTranscript: return "This meeting has no transcript yet.";
    case Kind::UnsupportedLanguage: return "The selected model does not support this language.";
    case Kind::Other:
    case Kind::Io: return detail;
  }
  return detail;
}

}  // namespace zarvo_ai
