// The feedback command: the check of a submission. Posting it is not in this program yet.

#include "tavo_app/commands/feedback.hpp"

#include <fmt/format.h>

#include "commands/ts_of.hpp"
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

// What the page passes to these commands and gets back, typed by the C++ values their bodies will
// read and answer with; a text only where no C++ type describes the JSON.
constexpr ArgSignature kSendFeedbackArgs[] = {{"kind", "'bug' | 'idea' | 'other'"},
                                              {"message", wrap::ts_of<std::string>},
                                              {"email", wrap::ts_of<std::optional<std::string>>},
                                              {"system", wrap::ts_of<std::optional<std::string>>},
                                              {"includeLogs", wrap::ts_of<bool>}};

constexpr CommandRow kRows[] = {
    {"send_feedback", async_future, kMain, {kSendFeedbackArgs, wrap::ts_of<void>}},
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
