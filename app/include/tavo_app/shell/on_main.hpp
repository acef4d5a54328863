#pragma once
// Window work done on the shell's main thread for a caller on another thread that needs its
// outcome (a command body that reports the shell's error). The caller waits; the main thread
// never does, so these refuse to run on it.
//
// Threads: any thread but the shell's main thread.

#include <functional>
#include <string>

#include "tavo_core/result.hpp"

namespace tavo_shell {
class App;
}

namespace tavo_app::shell {

class ShellControl;

using Settled = tavo_core::Result<void, std::string>;
// Reports the end of the work once, from the main thread (an opener's completion, say).
using Settle = std::function<void(Settled)>;

// Runs `work` on the main thread and waits until it calls its settle function; the shell's
// refusal when the work cannot be queued or is dropped because the loop ended.
Settled settle_on_main(ShellControl& shell, std::function<void(tavo_shell::App&, Settle)> work);

// Runs `work` on the main thread and waits for its result.
Settled run_on_main(ShellControl& shell, std::function<Settled(tavo_shell::App&)> work);

}  // namespace tavo_app::shell
