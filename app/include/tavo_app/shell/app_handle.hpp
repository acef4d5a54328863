#pragma once
// What the application state reaches of the desktop shell: emitting an event to every window
// (and to the shell's in-process listeners), and the window surfaces once they are set up.
// The shell implements it over its main-thread handle; tests use a recording fake.
//
// Threads: every method may be called from any thread (the snapshot publisher, workers,
// command bodies, the main thread). Nothing here waits for the main thread.

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"
#include "tavo_shell/main_thread.hpp"

namespace tavo_app::surface {
class Surface;
}

namespace tavo_app::shell {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Serialises the payload and queues it for all windows on the main thread; the error text
  // of a failed serialisation, or of a shell that has closed (the event is then dropped).
  virtual tavo_core::Result<void, std::string> emit_to_all(std::string_view event,
                                                           const nlohmann::ordered_json& payload) = 0;
  // Emits a payload that is JSON text already (the snapshot, written straight from its
  // record). By default it is read back and emitted as a value; the shell sends it as it is.
  virtual tavo_core::Result<void, std::string> emit_text_to_all(std::string_view event, std::string payload);
  // The event to the window of the label only; refused by default and once the shell closed.
  virtual tavo_core::Result<void, std::string> emit_to(std::string_view label, std::string_view event,
                                                       std::string payload);
  // The shell's main-thread port, the one way to queue window work; null by default (tests
  // without a shell) and before the shell is attached.
  virtual tavo_shell::MainThreadPtr main_thread() const { return nullptr; }
  // The window surface state once the surfaces are registered with the shell, else null.
  virtual std::shared_ptr<surface::Surface> surface() const = 0;
};

}  // namespace tavo_app::shell
