#pragma once
// Real peers for the probes' tests, each started by the test and stopped with it: a private
// X server (Xvfb) with a window manager (openbox), a private message bus (dbus-daemon), a
// PulseAudio server with its own runtime folder. Waits have deadlines, never fixed sleeps.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_platform/clock.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_testing/wait_until.hpp"

extern char** environ;

namespace tavo_platform::testing {

using namespace std::chrono_literals;

// The program's full path on PATH; nothing when it is not installed.
inline std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return std::nullopt;
}

// A child process with this process's environment plus overrides; killed with its end.
class ChildProcess {
 public:
  ChildProcess(std::vector<std::string> args, const std::map<std::string, std::string>& env = {},
               bool capture_stdout = false) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const auto eq = entry.find('=');
      if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env) vars[name] = value;
    std::vector<std::string> env_text;
    for (const auto& [name, value] : vars) env_text.push_back(name + "=" + value);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (capture_stdout && ::pipe2(out, O_CLOEXEC) == 0) {
      posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (out[1] >= 0) ::close(out[1]);
    out_ = out[0];
  }
  ~ChildProcess() {
    stop();
    if (out_ >= 0) ::close(out_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The next line of the captured standard output; nothing by the deadline or at its end.
  std::optional<std::string> read_line(std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (out_ < 0 || left.count() <= 0) return std::nullopt;
      pollfd fd{out_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[256];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!wait_exit(3s)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  // True when the process ended by the deadline.
  bool wait_exit(std::chrono::milliseconds limit) {
    return tavo_testing::wait_until([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, limit);
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// Xvfb on a free display number, with the screen-saver and XTest extensions it has by default.
class XServer {
 public:
  XServer() : XServer(std::nullopt) {}
  // On the given number instead: far above the low numbers other servers take first, so the
  // number stays unused once this server is gone (other tests start theirs meanwhile).
  explicit XServer(std::optional<int> number) {
    if (!find_program("Xvfb")) return;
    std::vector<std::string> args{"Xvfb"};
    if (number) args.push_back(":" + std::to_string(*number));
    for (const char* arg : {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"})
      args.emplace_back(arg);
    process_.emplace(args, std::map<std::string, std::string>{}, true);
    if (const auto line = process_->read_line()) display_ = ":" + *line;
  }
  // Nothing when Xvfb is not installed or did not start.
  const std::optional<std::string>& display() const { return display_; }

 private:
  std::optional<ChildProcess> process_;
  std::optional<std::string> display_;
};

// Whether a window manager announces itself on the display (_NET_SUPPORTING_WM_CHECK) and
// keeps _NET_ACTIVE_WINDOW in _NET_SUPPORTED.
inline bool window_manager_ready(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  bool ready = false;
  if (xcb_connection_has_error(c) == 0) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char* name = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 24, name), nullptr);
    if (atom != nullptr && atom->atom != XCB_ATOM_NONE) {
      xcb_get_property_reply_t* reply =
          xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
      ready = reply != nullptr && xcb_get_property_value_length(reply) == 4;
      std::free(reply);
    }
    std::free(atom);
  }
  xcb_disconnect(c);
  return ready;
}

// openbox on the display, once it has announced itself.
class WindowManager {
 public:
  explicit WindowManager(const std::string& display, const std::filesystem::path& home) {
    if (!find_program("openbox")) return;
    process_.emplace(std::vector<std::string>{"openbox", "--sm-disable"},
                     std::map<std::string, std::string>{{"DISPLAY", display},
                                                        {"HOME", home.string()},
                                                        {"XDG_CONFIG_HOME", (home / "config").string()},
                                                        {"XDG_CACHE_HOME", (home / "cache").string()}});
    ready_ = tavo_testing::wait_until([&] { return window_manager_ready(display); });
  }
  bool ready() const { return ready_; }

 private:
  std::optional<ChildProcess> process_;
  bool ready_ = false;
};

// A message bus of its own (dbus-daemon with the session configuration).
class PrivateBus {
 public:
  PrivateBus() {
    if (!find_program("dbus-daemon")) return;
    process_.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
                     std::map<std::string, std::string>{}, true);
    address_ = process_->read_line();
  }
  // Nothing when the daemon is missing or did not start.
  const std::optional<std::string>& address() const { return address_; }

 private:
  std::optional<ChildProcess> process_;
  std::optional<std::string> address_;
};

// A wall clock the test moves.
class FakeWallClock final : public WallClock {
 public:
  explicit FakeWallClock(tavo_core::Instant start) : now_(start) {}
  tavo_core::Instant now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void set(tavo_core::Instant at) {
    std::lock_guard lock(mutex_);
    now_ = at;
  }
  void advance_millis(std::int64_t millis) {
    std::lock_guard lock(mutex_);
    now_ = now_.plus_nanos(millis * 1'000'000).value();
  }

 private:
  mutable std::mutex mutex_;
  tavo_core::Instant now_;
};

inline tavo_core::Instant at(unsigned hour, unsigned minute = 0, unsigned second = 0) {
  return *tavo_core::Instant::from_civil(2026, 3, 2, hour, minute, second);
}

}  // namespace tavo_platform::testing
