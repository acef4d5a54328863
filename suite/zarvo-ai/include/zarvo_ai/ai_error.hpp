#pragma once
// The error of the whole AI layer. Its English texts are shown to the user as they are.

#include <cstdint>
#include <string>
#include <system_error>

namespace zarvo_ai {

struct AiError {
  enum class Kind {
    Server,
    EmptyResponse,
    MalformedOutput,
    MissingApiKey,
    ModelUnavailable,
    Timeout,
    StreamError,
    OutputLimit,
    InvalidBaseUrl,
    UnreadableResponse,
    ApiError,
    Unreachable,
    NoTranscript,
    UnsupportedLanguage,
    Other,
    Io,
  };
  Kind kind = Kind::Other;
  std::int32_t status = 0;     // Server
  std::uint32_t tokens = 0;    // OutputLimit
  std::string detail;          // Server's message, the model name, the one text of the others
  std::string url;             // Unreachable (its backend is `detail`)
  std::string error;           // Unreachable

  static AiError server(std::int32_t status, std::string message) { return {Kind::Server, status, 0, std::move(message), {}, {}}; }
  static AiError with(Kind kind, std::string detail = {}) { return {kind, 0, 0, std::move(detail), {}, {}}; }
  static AiError io(const std::error_code& error) { return with(Kind::Io, error.message()); }

  // "Server error 127: …", "The model returned an empty response.", …
  std::string text() const;

  friend bool operator==(const AiError&, const AiError&) = default;
};

}  // namespace zarvo_ai
