#pragma once
// How the application ends besides the ordinary quit: the console signals (SIGINT, SIGTERM
// and SIGHUP, handed by their handler to the thread "tavo-signals" and passed on under the names
// "CTRL_C_EVENT", "CTRL_BREAK_EVENT" and "CTRL_CLOSE_EVENT") with the quit watchdog, and
// the end of the event loop without a quit (session end), which stops the services from the
// "tavo-quit" plugin's exit hook and waits for them at most 3 s.

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "tavo_core/named_thread.hpp"
#include "tavo_shell/plugin.hpp"

namespace tavo_app::shell {
class ShellControl;
}

namespace tavo_app::orchestrator::quit {

inline constexpr std::string_view kLogTarget = "tavo_app::orchestrator::quit";
inline constexpr std::chrono::milliseconds kWatchdogDelay{4000};
inline constexpr std::chrono::milliseconds kSessionEndWait{3000};

// The event name a console signal is passed on under; nothing for other signals.
std::optional<std::string_view> console_event_name(int signal_number);

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and the threads it starts later,
// so that they are not interrupted by them. Call first thing on the main thread.
void block_console_signals();

// Installs the signal handlers and starts "tavo-signals", which calls request_quit for every
// console signal; logs
// "quit on session end: listening for ..." or, on failure, the warning and runs without.
void install_signal_handler(const std::shared_ptr<shell::ShellControl>& app);

// The quit on a console event: hurry, the watchdog (first event only), the log line, then
// the ordinary quit. The watchdog ends the process with exit code 1 after `watchdog_delay`.
void request_quit(const std::shared_ptr<shell::ShellControl>& app, std::string_view event,
                  std::chrono::milliseconds watchdog_delay = kWatchdogDelay);

// The body of "tavo-quit-watchdog": waits the delay, then logs the error "shutdown: not
// finished <ms> ms after the session-end signal — exiting now" and ends the process with exit
// code 1; returns at once without either when end_quit_threads stands it down.
void run_quit_watchdog(std::chrono::milliseconds delay);

// The process's quit threads ("tavo-signals", "tavo-quit-watchdog" and the "tavo-quit" ones)
// are held here until end_quit_threads, at the end of run: it stands the watchdog down, wakes
// "tavo-signals", and joins them with the "tavo-quit" threads once the services have stopped
// (one still stopping them is logged and left to the process exit). Any thread but theirs.
void hold_quit_thread(tavo_core::NamedThread thread);
void end_quit_threads();

// The body of "tavo-signals": takes the console signals that their handler writes into the
// pipe's read end and calls request_quit for each; ends when the pipe is closed or
// end_quit_threads writes its stop byte (0, never a signal number).
void run_signal_waiter(std::shared_ptr<shell::ShellControl> app, int read_end);

// The body of the "tavo-quit" thread of a session end: the step "orchestrator" when the state is
// registered, then the services-stopped mark in every case.
void stop_services_at_session_end(std::shared_ptr<shell::ShellControl> app);

// The exit hook: stops the services when the loop ends without a quit, then waits for them.
void on_session_end(const std::shared_ptr<shell::ShellControl>& app,
                    std::chrono::milliseconds wait = kSessionEndWait);

// The plugin "tavo-quit", whose only hook reacts to the end of the event loop.
class QuitPlugin final : public tavo_shell::Plugin {
 public:
  explicit QuitPlugin(std::shared_ptr<shell::ShellControl> app) : app_(std::move(app)) {}
  std::string_view name() const override { return "tavo-quit"; }
  void on_run_event(tavo_shell::App& app, tavo_shell::RunEvent& event) override;

 private:
  std::shared_ptr<shell::ShellControl> app_;
};

}  // namespace tavo_app::orchestrator::quit
