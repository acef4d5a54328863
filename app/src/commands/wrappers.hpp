#pragma once
// The pieces every command wrapper is made of: reading the call's argument object, the
// injected application state, decoding one argument after the other (the first failure
// rejects the call), and the one answer.

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

#include "tavo_app/commands/dispatch.hpp"
#include "tavo_app/ipc/args_json.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::commands::wrap {

// The call's argument object, or nothing for a bytes payload; text that is no JSON reads as
// a payload that is not an object.
struct Args {
  std::optional<nlohmann::json> value;
  const nlohmann::json* ptr() const { return value ? &*value : nullptr; }
};
Args read_args(const InvokeCall& call);

// The registered application state, or the shell's rejection text.
tavo_core::Result<std::shared_ptr<state::AppState>, std::string> state_arg(const CommandEnv& env,
                                                                           const InvokeCall& call);

template <class T>
tavo_core::Result<T, std::string> required(const Args& args, const InvokeCall& call, std::string_view key) {
  return ipc::required_arg<T>(args.ptr(), call.command, key);
}

template <class T>
tavo_core::Result<std::optional<T>, std::string> optional(const Args& args, const InvokeCall& call,
                                                          std::string_view key) {
  return ipc::optional_arg<T>(args.ptr(), call.command, key);
}

// Resolves with the JSON text, or rejects with the text.
void answer(const InvokeCall& call, const tavo_core::Result<std::string, std::string>& outcome);
inline void resolve_null(const InvokeCall& call) { call.reply->resolve("null"); }
inline void reject(const InvokeCall& call, std::string_view text) { call.reply->reject(text); }

}  // namespace tavo_app::commands::wrap
