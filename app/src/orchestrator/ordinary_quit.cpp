#include "tavo_app/orchestrator/ordinary_quit.hpp"

#include "tavo_app/process/lifecycle_flags.hpp"
#include "tavo_app/orchestrator/shutdown.hpp"
#include "tavo_app/orchestrator/quit.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/surface/surface.hpp"
#include "tavo_app/process/teardown.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::orchestrator::windows {

void request_quit(const std::shared_ptr<shell::ShellControl>& app) {
  if (lifecycle::flags().quit_in_progress.exchange(true)) {
    tavo_core::log::debug(kLogTarget, "quit already in progress");
    return;
  }
  auto thread = tavo_core::NamedThread::start("tavo-quit", [app] { shutdown_surfaces(*app); });
  if (!thread) {
    tavo_core::log::warn(kLogTarget, "no quit thread ({}) — quitting on the caller's thread", thread.error());
    shutdown_surfaces(*app);
    return;
  }
  quit::hold_quit_thread(std::move(*thread));
}

void shutdown_surfaces(shell::ShellControl& app) {
  const auto start = std::chrono::steady_clock::now();
  if (auto state = app.registered_state()) {
    teardown::timed_step("hide panel", [&] {
      if (auto surface = app.surface()) surface->dispatch_panel({surface::PanelEvent::Kind::HideForQuit});
    });
    teardown::timed_step("orchestrator", [&] { orchestrator::shutdown(*state); });
  }
  lifecycle::flags().services_stopped.mark();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  tavo_core::log::debug(kLogTarget, "shutdown: services stopped after {} ms — exiting", ms);
  app.request_exit(0);
}

}  // namespace tavo_app::orchestrator::windows

namespace tavo_app::teardown {

void stop_orchestrator_step(shell::ShellControl& app) {
  if (lifecycle::flags().quit_in_progress.exchange(true)) return;
  if (auto state = app.registered_state()) {
    timed_step("orchestrator", [&] { orchestrator::shutdown(*state); });
  }
  lifecycle::flags().services_stopped.mark();
}

}  // namespace tavo_app::teardown
