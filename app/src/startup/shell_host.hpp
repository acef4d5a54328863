#pragma once
// The shell as the application state, the commands and the quit paths see it, over the
// shell's main-thread handle: it keeps no pointer to the shell's application object, so
// that the publisher, runtime and signal threads that outlive the event loop are refused
// rather than reaching freed windows.
//
// Threads: attach runs once on the main thread (in the set-up hook); everything else may be
// called from any thread.

#include <memory>

#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_core/guarded.hpp"
#include "tavo_shell/main_thread.hpp"

namespace tavo_app::startup {

class ShellHost final : public shell::AppHandle, public shell::ShellControl {
 public:
  void attach(tavo_shell::MainThreadPtr main) { *main_.lock() = std::move(main); }
  // The handle once attached, else null.
  tavo_shell::MainThreadPtr main_thread() const override { return main_.copy(); }

  void register_state(std::shared_ptr<state::AppState> state) { *state_.lock() = std::move(state); }
  void set_surface(std::shared_ptr<surface::Surface> surface) { *surface_.lock() = std::move(surface); }

  tavo_core::Result<void, std::string> emit_to_all(std::string_view event,
                                                   const nlohmann::ordered_json& payload) override;
  tavo_core::Result<void, std::string> emit_text_to_all(std::string_view event, std::string payload) override;
  tavo_core::Result<void, std::string> emit_to(std::string_view label, std::string_view event,
                                               std::string payload) override;
  std::shared_ptr<surface::Surface> surface() const override { return surface_.copy(); }
  std::shared_ptr<state::AppState> registered_state() const override { return state_.copy(); }
  void request_exit(int code) override;
  tavo_core::Result<void, std::string> post_to_main(std::function<void(tavo_shell::App&)> work) override;
  bool on_main_thread() const override;

 private:
  tavo_core::Guarded<tavo_shell::MainThreadPtr> main_;
  tavo_core::Guarded<std::shared_ptr<state::AppState>> state_;
  tavo_core::Guarded<std::shared_ptr<surface::Surface>> surface_;
};

}  // namespace tavo_app::startup
