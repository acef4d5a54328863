#pragma once
// The invoke dispatcher: the one function the shell hands every admitted application call.
// The name is matched exactly against the registry; the dispatcher looks at nothing else. A
// name that is not in the registry, or whose command is not available in this program yet,
// is not known: the shell then rejects the call with "Command <name> not found".

#include <string>
#include <string_view>

#include "tavo_app/commands/registry.hpp"
#include "tavo_shell/dispatch.hpp"
#include "tavo_shell/reply.hpp"

namespace tavo_app::commands {

// Hands the call to its command's executor and returns at once; the command answers the call
// exactly once, later, from that executor. False when the name is not known; the call is then
// left unanswered. Called on the GTK main thread (the shell's) or any other.
bool invoke_handler(const CommandEnv& env, InvokeCall call);

// "Command <name> not found".
std::string not_found_text(std::string_view name);

// The shell's side: hands admitted calls to invoke_handler and rejects unknown names. The
// shell calls dispatch on the GTK main thread; nothing here waits.
class InvokeDispatcher final : public tavo_shell::Dispatcher {
 public:
  explicit InvokeDispatcher(CommandEnv env) : env_(std::move(env)) {}
  void dispatch(tavo_shell::Invocation call, tavo_shell::ReplyPtr reply) override;

 private:
  CommandEnv env_;
};

}  // namespace tavo_app::commands
