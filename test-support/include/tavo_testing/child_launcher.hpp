#pragma once
// Child processes for the benchmarks that set a program beside another one started as a
// process: each child's standard output, wall time and peak resident memory (getrusage of the
// child). The kernel counts a child's peak memory from the memory of the process it was started
// from, so a benchmark that holds a generated store would lend every child its own size; the
// launcher is a small process forked at the start of main, before anything is allocated, that
// starts the children on the benchmark's behalf.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace tavo_testing {

// One finished child process.
struct ChildRun {
  std::string out;
  double seconds = 0;
  double peak_mib = 0;
  bool ok = false;  // exited with status 0
};

// Starts `args` (the first found on PATH) with `extra_env` before this process's environment,
// and waits for it.
inline ChildRun run_child(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
  ChildRun run;
  std::vector<std::string> env_texts(extra_env);
  for (char** e = environ; *e; ++e) env_texts.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_texts) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_texts(args);
  std::vector<char*> argv;
  for (auto& a : arg_texts) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned == 0) {
    std::array<char, 65536> buffer{};
    for (;;) {
      const ssize_t n = ::read(pipe_fds[0], buffer.data(), buffer.size());
      if (n <= 0) break;
      run.out.append(buffer.data(), static_cast<std::size_t>(n));
    }
  }
  ::close(pipe_fds[0]);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux gives KiB
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The launcher process; one per benchmark program.
class ChildLauncher {
 public:
  // Forks the launcher; it serves requests until the benchmark's end of the pipe closes.
  static void start() {
    int requests[2];
    int answers[2];
    if (::pipe2(requests, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) return;
    const pid_t pid = ::fork();
    if (pid < 0) return;
    if (pid == 0) {
      ::close(requests[1]);
      ::close(answers[0]);
      serve(requests[0], answers[1]);
      ::_exit(0);
    }
    ::close(requests[0]);
    ::close(answers[1]);
    to_launcher_ = requests[1];
    from_launcher_ = answers[0];
  }

  // Runs the child through the launcher; without one (start() not called or failed) directly,
  // so that the peak includes this process's.
  static ChildRun run(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
    if (to_launcher_ < 0) return run_child(args, extra_env);
    ChildRun run;
    const auto count = static_cast<std::uint32_t>(args.size());
    const auto env_count = static_cast<std::uint32_t>(extra_env.size());
    bool sent = write_all(to_launcher_, &count, sizeof count) && write_all(to_launcher_, &env_count, sizeof env_count);
    for (const auto& a : args) sent = sent && write_text(to_launcher_, a);
    for (const auto& e : extra_env) sent = sent && write_text(to_launcher_, e);
    std::int32_t ok = 0;
    if (!sent || !read_all(from_launcher_, &ok, sizeof ok) ||
        !read_all(from_launcher_, &run.seconds, sizeof run.seconds) ||
        !read_all(from_launcher_, &run.peak_mib, sizeof run.peak_mib)) {
      return ChildRun{};
    }
    auto out = read_text(from_launcher_);
    if (!out) return ChildRun{};
    run.out = std::move(*out);
    run.ok = ok != 0;
    return run;
  }

 private:
  static bool write_all(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = ::write(fd, bytes, size);
      if (n <= 0) return false;
      bytes += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  static bool read_all(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
      const ssize_t n = ::read(fd, bytes, size);
      if (n <= 0) return false;
      bytes += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  static bool write_text(int fd, const std::string& text) {
    const auto size = static_cast<std::uint32_t>(text.size());
    return write_all(fd, &size, sizeof size) && write_all(fd, text.data(), text.size());
  }

  static std::optional<std::string> read_text(int fd) {
    std::uint32_t size = 0;
    if (!read_all(fd, &size, sizeof size)) return std::nullopt;
    std::string text(size, '\0');
    if (!read_all(fd, text.data(), size)) return std::nullopt;
    return text;
  }

  static void serve(int requests, int answers) {
    for (;;) {
      std::uint32_t count = 0;
      std::uint32_t env_count = 0;
      if (!read_all(requests, &count, sizeof count) || !read_all(requests, &env_count, sizeof env_count)) return;
      std::vector<std::string> args;
      std::vector<std::string> env;
      for (std::uint32_t i = 0; i < count + env_count; ++i) {
        auto text = read_text(requests);
        if (!text) return;
        (i < count ? args : env).push_back(std::move(*text));
      }
      const ChildRun run = run_child(args, env);
      const std::int32_t ok = run.ok ? 1 : 0;
      if (!write_all(answers, &ok, sizeof ok) || !write_all(answers, &run.seconds, sizeof run.seconds) ||
          !write_all(answers, &run.peak_mib, sizeof run.peak_mib) || !write_text(answers, run.out)) {
        return;
      }
    }
  }

  static inline int to_launcher_ = -1;
  static inline int from_launcher_ = -1;
};

}  // namespace tavo_testing
