#pragma once
// What the quit paths and the commands reach of the running shell: the application state
// once the set-up hook has registered it, the window surfaces once they exist, and the exit
// with a code. The program implements it over the shell's main-thread handle; tests use a
// fake.
//
// Threads: every method may be called from any thread; none waits for the main thread.

#include <functional>
#include <memory>
#include <string>

#include "tavo_core/result.hpp"

namespace tavo_shell {
class App;
}
namespace tavo_app::state {
class AppState;
}
namespace tavo_app::surface {
class Surface;
}

namespace tavo_app::shell {

class ShellControl {
 public:
  virtual ~ShellControl() = default;
  // The registered application state, or null before registration and after release.
  virtual std::shared_ptr<state::AppState> registered_state() const = 0;
  // The window surfaces once they are set up, else null.
  virtual std::shared_ptr<surface::Surface> surface() const = 0;
  // Asks the event loop to end with the code; nothing once the loop has ended.
  virtual void request_exit(int code) = 0;
  // Queues window work for the main thread through the shell's main-thread port
  // (tavo_shell::MainThread::post), after the work queued before it; refused with the reason
  // when no shell runs (by default: tests without one) or the loop has ended. Queued work
  // that has not run when the loop ends is dropped.
  virtual tavo_core::Result<void, std::string> post_to_main(std::function<void(tavo_shell::App&)> work);
  // Whether the caller is the shell's main thread.
  virtual bool on_main_thread() const { return false; }
};

}  // namespace tavo_app::shell
