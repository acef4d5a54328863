// The feedback command: the log excerpt when asked for (the home folder masked), the check of
// the submission, then one POST of the report to the feedback service.

#include "tavo_app/commands/feedback.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <tuple>

#include "commands/ts_of.hpp"
#include "commands/wrappers.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/process/config.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/services/support_requests.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/json_writer.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_support/feedback/logs.hpp"

namespace tavo_app::commands::feedback {

namespace {

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed(tavo_core::unicode::trim(*text));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::filesystem::path> home_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return std::filesystem::path(home);
}

using enum Executor;

constexpr auto kSendFeedback =
    wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("kind"), wrap::arg<std::string>("message"),
                  wrap::opt<std::string>("email"), wrap::opt<std::string>("system"), wrap::arg<bool>("includeLogs"));
// The logs are read on the blocking pool and the report then waits for its answer on the
// request's own client: the request holds no runtime thread meanwhile.
void body_send_feedback(const CommandEnv& env, const InvokeCall& call, LaterAnswer answer) {
  auto args = wrap::decode(env, call, kSendFeedback);
  if (!args) return answer(wrap::rejection(std::move(args).error()));
  auto report = [state = std::get<0>(*args), kind = std::get<1>(*args), message = std::get<2>(*args),
                 email = std::get<3>(*args), system = std::get<4>(*args), include_logs = std::get<5>(*args)] {
    std::optional<std::string> logs;
    if (include_logs) logs = zarvo_support::feedback::collect_logs(state->paths().logs_dir(), home_folder());
    return validate_feedback(kind, message, email, system, logs);
  };
  env.runtime->spawn_blocking_then(
      std::move(report), [answer, state = std::get<0>(*args), runtime = env.runtime](
                             runtime::JoinResult<tavo_core::Result<FeedbackRequest, std::string>> checked) {
        if (!checked) return answer(tavo_core::err(checked.error().message()));
        if (!*checked) return answer(wrap::rejection(std::move(*checked).error()));
        services::support::post_feedback(state->services().outgoing_seam, runtime, feedback_body(**checked),
                                         [answer](tavo_core::Result<void, std::string> sent) {
                                           answer(kSendFeedback.reply(sent));
                                         });
      });
}

// The page's kind is one of three texts; the body reads it as a text and refuses any other.
constexpr ArgSignature kSendFeedbackArgs[] = {{"kind", "'bug' | 'idea' | 'other'"},
                                              kSendFeedback.args[1],
                                              kSendFeedback.args[2],
                                              kSendFeedback.args[3],
                                              kSendFeedback.args[4]};

constexpr CommandRow kRows[] = {
    {"send_feedback", async_future, kMain, {kSendFeedbackArgs, kSendFeedback.result}, nullptr, nullptr,
     body_send_feedback},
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

std::string feedback_body(const FeedbackRequest& request) {
  nlohmann::ordered_json body = {{"app", request.app},
                                 {"version", request.app_version},
                                 {"kind", request.kind},
                                 {"message", request.message}};
  if (request.email) body["email"] = *request.email;
  if (request.system) body["system"] = *request.system;
  if (request.logs) body["logs"] = *request.logs;
  return tavo_core::json_writer::to_text(body);
}

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::feedback
