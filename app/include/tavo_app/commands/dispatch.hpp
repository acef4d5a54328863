#pragma once
// The invoke dispatcher: the fixed table of the commands the native side answers, each with
// its executor, and the one function the shell hands every admitted application call. The
// name is matched exactly; the dispatcher looks at nothing else. A name that is not in the
// table, or whose command is not available in this program yet, is not known: the shell
// then rejects the call with "Command <name> not found".

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tavo_shell/dispatch.hpp"
#include "tavo_shell/reply.hpp"

namespace tavo_app::shell {
class ShellControl;
}
namespace tavo_app::runtime {
class Runtime;
}
namespace tavo_app::surface {
class ToggleShortcut;
}
namespace tavo_app::orchestrator::settings {
class SettingsEffects;
}
namespace tavo_app::orchestrator::nudge {
class NudgeActionHandler;
}

namespace tavo_app::commands {

// Where a command runs: inside the dispatcher's call on the main thread, as a task on the
// async runtime, or as a task whose work runs on the runtime's blocking pool.
enum class Executor { sync, async_future, blocking };

// One call as the dispatcher receives it; moved whole into the command that answers it.
struct InvokeCall {
  std::string command;
  std::string args_json = "{}";  // the argument object as JSON text
  bool bytes_payload = false;    // the call carried raw bytes instead of an object
  std::string window;            // the calling window's label
  tavo_shell::ReplyPtr reply;
};

// What commands receive besides their arguments. Interfaces of parts not built yet may be
// null; a command that needs one answers as not known until it is set.
struct CommandEnv {
  std::shared_ptr<shell::ShellControl> app;  // the application handle and the state registry
  std::shared_ptr<runtime::Runtime> runtime;
  std::shared_ptr<surface::ToggleShortcut> shortcut;
  std::shared_ptr<orchestrator::settings::SettingsEffects> settings_effects;
  // The nudges' answers; none until the nudge windows exist.
  std::shared_ptr<orchestrator::nudge::NudgeActionHandler> nudge_actions = nullptr;
};

using CommandBody = void (*)(const CommandEnv& env, InvokeCall call);
using Availability = bool (*)(const CommandEnv& env);

struct CommandEntry {
  std::string_view name;
  Executor executor;
  CommandBody body = nullptr;           // null: the command's handler is not in this program yet
  Availability available = nullptr;     // null: always, once there is a body
};

// The whole table, in name order.
std::span<const CommandEntry> command_table();
// The entry of exactly this name (bytes compared), or null; allocates nothing.
const CommandEntry* find_command(std::string_view name);

// Starts the command of the call: a sync command has answered when this returns, an async
// or blocking one answers later from the runtime. False when the name is not known; the
// call is then left unanswered.
bool invoke_handler(const CommandEnv& env, InvokeCall call);

// "Command <name> not found".
std::string not_found_text(std::string_view name);

// The shell's side: hands admitted calls to invoke_handler and rejects unknown names.
class InvokeDispatcher final : public tavo_shell::Dispatcher {
 public:
  explicit InvokeDispatcher(CommandEnv env) : env_(std::move(env)) {}
  void dispatch(tavo_shell::Invocation call, tavo_shell::ReplyPtr reply) override;

 private:
  CommandEnv env_;
};

}  // namespace tavo_app::commands
