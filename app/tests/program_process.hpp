#pragma once
// The real `tavo` program as a child process for tests: a fresh home with its own XDG
// folders (nothing reaches the user's home), its output in files, waits with deadlines.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tavo_testing/temp_dir.hpp"
#include "tavo_testing/wait_until.hpp"

extern char** environ;

namespace tavo_app::testing {

inline std::filesystem::path tavo_program() { return std::filesystem::path(TAVO_BINARY_DIR) / "app" / "tavo"; }

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One home shared by the processes of a test; each process gets a runtime folder of its own.
class ProgramHome {
 public:
  const std::filesystem::path& path() const { return dir_.path(); }

  // The environment of a process with this home and the named runtime folder; the display
  // and session bus are passed on when the test has them.
  std::vector<std::string> environment(const std::string& runtime_name, bool with_display) const {
    const auto runtime = dir_.path() / ("runtime-" + runtime_name);
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    std::vector<std::string> env = {
        "HOME=" + dir_.path().string(),
        "XDG_DATA_HOME=" + (dir_.path() / "data").string(),
        "XDG_CONFIG_HOME=" + (dir_.path() / "config").string(),
        "XDG_CACHE_HOME=" + (dir_.path() / "cache").string(),
        "XDG_STATE_HOME=" + (dir_.path() / "state").string(),
        "XDG_RUNTIME_DIR=" + runtime.string(),
        "TAVO_SECRET_STORE=memory",
        "NO_COLOR=1",
        "LANG=C.UTF-8",
    };
    for (const char* name : {"PATH", "DBUS_SESSION_BUS_ADDRESS"}) {
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    if (with_display) {
      for (const char* name : {"DISPLAY", "XAUTHORITY"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
      }
    }
    return env;
  }

 private:
  tavo_testing::TempDir dir_;
};

class ProgramProcess {
 public:
  ProgramProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::filesystem::path& out, const std::filesystem::path& err)
      : out_(out), err_(err) {
    std::vector<std::string> argv_text = {tavo_program().string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = env;
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ProgramProcess() {
    if (pid_ > 0 && !code_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  bool started() const { return pid_ > 0; }
  std::string out() const { return read_text(out_); }
  std::string err() const { return read_text(err_); }

  // The exit code (128 + the signal for a killed process), or nothing by the deadline.
  std::optional<int> wait(std::chrono::milliseconds limit) {
    tavo_testing::wait_until([&] { return ended(); }, limit);
    return code_;
  }

  // Waits until the standard output holds the text; false at the deadline or when the
  // process ended first.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds limit) {
    bool found = false;
    tavo_testing::wait_until([&] { return (found = out().find(text) != std::string::npos) || ended(); }, limit);
    return found;
  }

  void signal(int number) const {
    if (pid_ > 0 && !code_) ::kill(pid_, number);
  }

 private:
  // Whether the process has ended; its code is kept once it has.
  bool ended() {
    if (code_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }

  std::filesystem::path out_;
  std::filesystem::path err_;
  pid_t pid_ = -1;
  std::optional<int> code_;
};

}  // namespace tavo_app::testing
