#include "tavo_app/commands/dispatch.hpp"

#include <fmt/format.h>

#include <exception>
#include <utility>

#include "commands/wrappers.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/shell_control.hpp"

namespace tavo_app::commands {
namespace wrap {

tavo_core::Result<std::shared_ptr<state::AppState>, std::string> Decoder::get(StateParam) {
  auto state = env_.app ? env_.app->registered_state() : nullptr;
  if (!state) return tavo_core::err(fmt::format("application state is not registered for command {}", call_.command));
  return state;
}

const nlohmann::json* Decoder::args() {
  if (!read_) {
    read_ = true;
    if (!call_.bytes_payload) parsed_ = nlohmann::json::parse(call_.args_json, nullptr, false);
  }
  return parsed_ ? &*parsed_ : nullptr;
}

}  // namespace wrap

namespace {

// Inside a catch: the exception that escaped a body fails the call as a failed task does.
Outcome escaped_exception() {
  return tavo_core::err(
      runtime::JoinError{runtime::JoinError::Kind::panicked, runtime::describe_exception(std::current_exception())}
          .message());
}

// The body's outcome.
Outcome run_body(CommandBody body, const CommandEnv& env, const InvokeCall& call) {
  try {
    return body(env, call);
  } catch (...) {
    return escaped_exception();
  }
}

// The one answer of the call.
void answer(const InvokeCall& call, const Outcome& outcome) {
  if (outcome) {
    call.reply->resolve(outcome.value());
  } else {
    call.reply->reject(outcome.error());
  }
}

}  // namespace

bool invoke_handler(const CommandEnv& env, InvokeCall call) {
  const CommandRow* row = find_command(call.command);
  if (row == nullptr || (row->body == nullptr && row->later == nullptr)) return false;
  if (row->available != nullptr && !row->available(env)) return false;
  // The tasks own the call; the runtime runs each to its end and nothing cancels it. A task
  // the stopped runtime never runs releases the call, whose reply then rejects.
  auto owned = std::make_shared<const InvokeCall>(std::move(call));
  if (row->later != nullptr) {
    // The answer owns the call too, until the body's work calls it.
    env.runtime->spawn([env, later = row->later, owned] {
      try {
        later(env, *owned, [owned](const Outcome& outcome) { answer(*owned, outcome); });
      } catch (...) {
        answer(*owned, escaped_exception());
      }
    });
    return true;
  }
  const CommandBody body = row->body;
  switch (row->executor) {
    case Executor::sync:
      env.runtime->spawn_ordered([env, body, owned] { answer(*owned, run_body(body, env, *owned)); });
      break;
    case Executor::dispatcher:
      answer(*owned, run_body(body, env, *owned));
      break;
    case Executor::async_future:
      env.runtime->spawn([env, body, owned] { answer(*owned, run_body(body, env, *owned)); });
      break;
    case Executor::blocking:
      env.runtime->spawn_blocking_then([env, body, owned] { return run_body(body, env, *owned); },
                                       [owned](runtime::JoinResult<Outcome> done) {
                                         // Only a task the stopped pool never ran ends here without
                                         // its outcome.
                                         if (!done) return answer(*owned, tavo_core::err(done.error().message()));
                                         answer(*owned, *done);
                                       });
      break;
  }
  return true;
}

std::string not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

void InvokeDispatcher::dispatch(tavo_shell::Invocation call, tavo_shell::ReplyPtr reply) {
  InvokeCall invoke{std::move(call.command), std::move(call.args_json), false, call.source.window_label, reply};
  const std::string name = invoke.command;
  if (!invoke_handler(env_, std::move(invoke))) reply->reject(not_found_text(name));
}

}  // namespace tavo_app::commands
