#pragma once
// What the quit paths and the commands reach of the running shell: the application state
// once the set-up hook has registered it, the window surfaces once they exist, and the exit
// with a code. The program implements it over the shell's main-thread handle; tests use a
// fake.
//
// Threads: every method may be called from any thread; none waits for the main thread.

#include <memory>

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
};

}  // namespace tavo_app::shell
