#pragma once
// The check of a feedback submission before it is posted, and the report's JSON. Pure; any
// thread.

#include <optional>
#include <string>

#include "tavo_core/result.hpp"

namespace tavo_app::commands::feedback {

struct FeedbackRequest {
  std::string app = "tavo";
  std::string app_version;
  std::string kind;  // "bug", "idea" or "other"
  std::string message;
  std::optional<std::string> email;
  std::optional<std::string> system;
  std::optional<std::string> logs;
};

// "unknown feedback kind: {}" for any kind but exactly "bug", "idea" or "other"; "feedback
// message is empty" for a message of blanks. The message, e-mail and system are trimmed; a blank
// e-mail or system and an empty log text become absent.
tavo_core::Result<FeedbackRequest, std::string> validate_feedback(const std::string& kind, const std::string& message,
                                                                  const std::optional<std::string>& email,
                                                                  const std::optional<std::string>& system,
                                                                  const std::optional<std::string>& logs);

// The report as posted: app, version, kind, message, then email, system and logs when present,
// compact.
std::string feedback_body(const FeedbackRequest& request);

}  // namespace tavo_app::commands::feedback
