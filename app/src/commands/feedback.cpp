// The feedback command: the check of a submission. Posting it is not in this program yet.

#include "tavo_app/commands/feedback.hpp"

#include <fmt/format.h>

#include "tavo_app/commands/registry.hpp"
#include "tavo_app/process/config.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::commands::feedback {

namespace {

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed(tavo_core::unicode::trim(*text));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

using enum Executor;

// What the page passes to each command and gets back.
constexpr ArgSignature kSendFeedbackArgs[] = {{"kind", "'bug' | 'idea' | 'other'"}, {"message", "string"}, {"email", "string | null"}, {"system", "string | null"}, {"includeLogs", "boolean"}};

constexpr CommandRow kRows[] = {
    {"send_feedback", async_future, kMain, {kSendFeedbackArgs, "void"}},
};

}  // namespace

tavo_core::Result<FeedbackRequest, std::string> validate_feedback(const std::string& kind, const std::string& message,
                                                                  const std::optional<std::string>& email,
                                                                  const std::optional<std::string>& system,
                                                                  const std::optional<std::string>& logs) {
  if (kind != "bug" && kind != "idea" && kind != "other") {
    return tavo_core::err(fmt::format("unknown feedback kind: {}", kind));
  }
  FeedbackRequest request;
  request.app_version = std::string(context::kVersion);
  request.kind = kind;
  request.message = std::string(tavo_core::unicode::trim(message));
  if (request.message.empty()) return tavo_core::err(std::string("feedback message is empty"));
  request.email = trimmed_or_none(email);
  request.system = trimmed_or_none(system);
  if (logs && !logs->empty()) request.logs = logs;
  return request;
}

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::feedback
