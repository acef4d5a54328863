#include "tavo_app/orchestrator/quit.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "tavo_app/process/lifecycle_flags.hpp"
#include "tavo_app/orchestrator/shutdown.hpp"
#include "tavo_app/orchestrator/ordinary_quit.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/process/teardown.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::orchestrator::quit {
namespace {

sigset_t console_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

std::optional<std::string_view> console_event_name(int signal_number) {
  switch (signal_number) {
    case SIGINT: return "CTRL_C_EVENT";
    case SIGTERM: return "CTRL_BREAK_EVENT";
    case SIGHUP: return "CTRL_CLOSE_EVENT";
    default: return std::nullopt;
  }
}

void block_console_signals() {
  const sigset_t set = console_signals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

namespace {

// A library's thread started before main (JavaScriptCore's) leaves the console signals
// unblocked, so the kernel may deliver them to any thread; the handler only writes the
// number into a pipe, and "tavo-signals" reads it there.
int g_signal_pipe[2] = {-1, -1};

void on_console_signal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] auto written = ::write(g_signal_pipe[1], &byte, 1);
  errno = saved;
}

// The quit threads until end_quit_threads joins them.
struct QuitThreads {
  std::mutex mutex;
  std::condition_variable ended_changed;
  bool ended = false;  // end_quit_threads ran: the watchdog stands down
  tavo_core::NamedThread signals;
  tavo_core::NamedThread watchdog;
  std::vector<tavo_core::NamedThread> quits;
};

// Never destroyed: the process ends through std::_Exit, after end_quit_threads.
QuitThreads& quit_threads() {
  static auto* held = new QuitThreads;
  return *held;
}

constexpr unsigned char kStopByte = 0;

}  // namespace

void hold_quit_thread(tavo_core::NamedThread thread) {
  auto& held = quit_threads();
  std::lock_guard lock(held.mutex);
  held.quits.push_back(std::move(thread));
}

void end_quit_threads() {
  auto& held = quit_threads();
  std::vector<tavo_core::NamedThread> joining;
  {
    std::lock_guard lock(held.mutex);
    held.ended = true;
    joining.push_back(std::move(held.signals));
    joining.push_back(std::move(held.watchdog));
    if (lifecycle::flags().services_stopped.is_set()) {
      for (auto& thread : held.quits) joining.push_back(std::move(thread));
      held.quits.clear();
    } else if (!held.quits.empty()) {
      tavo_core::log::warn(kLogTarget, "shutdown: a quit thread still stops the services — left to the process exit");
    }
  }
  held.ended_changed.notify_all();
  if (g_signal_pipe[1] >= 0) {
    [[maybe_unused]] auto written = ::write(g_signal_pipe[1], &kStopByte, 1);
  }
  for (auto& thread : joining) thread.join();
}

void install_signal_handler(const std::shared_ptr<shell::ShellControl>& app) {
  if (g_signal_pipe[0] < 0 && ::pipe2(g_signal_pipe, O_CLOEXEC) != 0) {
    tavo_core::log::warn(kLogTarget, "quit on session end: no signal handling ({})", std::strerror(errno));
    return;
  }
  const int read_end = g_signal_pipe[0];
  auto thread = tavo_core::NamedThread::start("tavo-signals", [app, read_end] { run_signal_waiter(app, read_end); });
  if (!thread) {
    tavo_core::log::warn(kLogTarget, "quit on session end: no signal handling ({})", thread.error());
    return;
  }
  {
    auto& held = quit_threads();
    std::lock_guard lock(held.mutex);
    held.signals = std::move(*thread);
  }
  struct sigaction action {};
  action.sa_handler = on_console_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    if (::sigaction(number, &action, nullptr) != 0) {
      tavo_core::log::warn(kLogTarget, "quit on session end: no signal handling ({})", std::strerror(errno));
      return;
    }
  }
  tavo_core::log::info(kLogTarget, "quit on session end: listening for {}",
                       "CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT");
}

void run_signal_waiter(std::shared_ptr<shell::ShellControl> app, int read_end) {
  // The one thread of ours that takes the signals, so that they are never left pending.
  const sigset_t set = console_signals();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  for (;;) {
    unsigned char byte = 0;
    const auto got = ::read(read_end, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || byte == kStopByte) return;
    if (auto name = console_event_name(byte)) request_quit(app, *name);
  }
}

void run_quit_watchdog(std::chrono::milliseconds delay) {
  auto& held = quit_threads();
  {
    std::unique_lock lock(held.mutex);
    if (held.ended_changed.wait_for(lock, delay, [&] { return held.ended; })) return;
  }
  tavo_core::log::error(kLogTarget, "shutdown: not finished {} ms after the session-end signal — exiting now",
                        delay.count());
  std::_Exit(1);
}

void stop_services_at_session_end(std::shared_ptr<shell::ShellControl> app) {
  if (auto state = app->registered_state()) {
    teardown::timed_step("orchestrator", [&] { orchestrator::shutdown(*state); });
  }
  lifecycle::flags().services_stopped.mark();
}

void request_quit(const std::shared_ptr<shell::ShellControl>& app, std::string_view event,
                  std::chrono::milliseconds watchdog_delay) {
  auto& flags = lifecycle::flags();
  teardown::hurry();
  if (!flags.watchdog_started.exchange(true)) {
    auto watchdog =
        tavo_core::NamedThread::start("tavo-quit-watchdog", [watchdog_delay] { run_quit_watchdog(watchdog_delay); });
    if (watchdog) {
      auto& held = quit_threads();
      std::lock_guard lock(held.mutex);
      held.watchdog = std::move(*watchdog);
    } else {
      tavo_core::log::warn(kLogTarget, "shutdown: no watchdog thread ({})", watchdog.error());
    }
  }
  if (flags.quit_in_progress.load()) {
    tavo_core::log::info(kLogTarget, "shutdown: {} received — quit already in progress", event);
  } else {
    tavo_core::log::info(kLogTarget, "shutdown: {} received — quitting", event);
  }
  windows::request_quit(app);
}

void on_session_end(const std::shared_ptr<shell::ShellControl>& app, std::chrono::milliseconds wait) {
  auto& flags = lifecycle::flags();
  if (flags.quit_in_progress.exchange(true)) {
    if (!flags.services_stopped.is_set()) teardown::hurry();
  } else {
    tavo_core::log::info(kLogTarget,
                         "shutdown: event loop ends without a quit (session end) — stopping the services");
    teardown::hurry();
    auto thread = tavo_core::NamedThread::start("tavo-quit", [app] { stop_services_at_session_end(app); });
    if (thread) {
      hold_quit_thread(std::move(*thread));
    } else {
      tavo_core::log::warn(kLogTarget, "shutdown: no quit thread ({}) — services left to the process exit",
                           thread.error());
      flags.services_stopped.mark();
    }
  }
  bool stopped = false;
  teardown::timed_step("wait for the services", [&] { stopped = flags.services_stopped.wait_for(wait); });
  if (!stopped) {
    tavo_core::log::warn(kLogTarget, "shutdown: services not stopped within {} ms — exiting anyway", wait.count());
  }
}

void QuitPlugin::on_run_event(tavo_shell::App&, tavo_shell::RunEvent& event) {
  if (event.kind == tavo_shell::RunEventKind::exit) on_session_end(app_);
}

}  // namespace tavo_app::orchestrator::quit
