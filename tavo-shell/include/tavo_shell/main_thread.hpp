#pragma once
// The shell's main thread as other threads may keep it: a shared handle that outlives the
// application object. Work posted through it runs on the main thread, in the order posted,
// while the event loop runs. When the loop ends the handle is closed (before the windows and
// the application are torn down): from then on every post is refused as a value, and work
// that was queued but had not run yet is dropped without running. No thread other than the
// main one ever holds the application object itself.
//
// Every method may be called from any thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"

namespace tavo_shell {

class App;

class MainThread {
 public:
  struct State;
  explicit MainThread(std::shared_ptr<State> state) : state_(std::move(state)) {}

  // Queues the work for the main thread. Refused once the loop has ended; queued work that
  // has not run when the loop ends is dropped, so `work` must not rely on running.
  tavo_core::Result<void, std::string> post(std::function<void(App&)> work) const;
  // The event to every window's page that listens to it, and to the native listeners.
  tavo_core::Result<void, std::string> emit(std::string_view event, std::string payload_json) const;
  // The event to one window's page.
  tavo_core::Result<void, std::string> emit_to(std::string_view label, std::string_view event,
                                               std::string payload_json) const;
  // Asks the loop to end with the code; the exit_requested handlers may prevent it.
  tavo_core::Result<void, std::string> request_exit(int code) const;

  // Set once the loop has ended; never cleared.
  bool closed() const;
  bool on_main_thread() const;

  // The text of a refused post.
  static constexpr std::string_view kClosedText = "the shell has closed";

 private:
  std::shared_ptr<State> state_;
};

using MainThreadPtr = std::shared_ptr<const MainThread>;

}  // namespace tavo_shell
