#include "tavo_core/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

extern char** environ;

namespace tavo_core::child_process {
namespace {

std::error_code os_error(int code) { return {code, std::generic_category()}; }

// Closes the descriptor when the scope ends.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int value) : fd(value) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct Pipe {
  Fd read;
  Fd write;
};

std::error_code make_pipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return os_error(errno);
  pipe.read.fd = fds[0];
  pipe.write.fd = fds[1];
  return {};
}

struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Writes to a pipe whose reader may be gone without this process dying of SIGPIPE, whatever
// its disposition: the signal is blocked for the write and a pending one taken away again.
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipe_only, old_mask;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  const ssize_t written = ::write(fd, data, size);
  const int saved = errno;
  if (written < 0 && saved == EPIPE && !was_pending) {
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = saved;
  return written;
}

void reap(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

Result<Finished, std::error_code> run(const std::vector<std::string>& argv, const Options& options) {
  if (argv.empty()) return tavo_core::err(os_error(EINVAL));
  const auto started = std::chrono::steady_clock::now();

  Pipe out, errors, in, wake;
  if (auto failed = make_pipe(out)) return tavo_core::err(failed);
  if (options.capture_errors)
    if (auto failed = make_pipe(errors)) return tavo_core::err(failed);
  if (options.input)
    if (auto failed = make_pipe(in)) return tavo_core::err(failed);
  if (auto failed = make_pipe(wake)) return tavo_core::err(failed);

  SpawnSetup setup;
  if (options.input) posix_spawn_file_actions_adddup2(&setup.actions, in.read.fd, STDIN_FILENO);
  else posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out.write.fd, STDOUT_FILENO);
  if (options.capture_errors) posix_spawn_file_actions_adddup2(&setup.actions, errors.write.fd, STDERR_FILENO);
  else posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Descriptors without close-on-exec (another library's, another thread's fresh one) stay ours.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  if (options.folder) posix_spawn_file_actions_addchdir_np(&setup.actions, options.folder->c_str());

  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&setup.attributes, &empty);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  if (options.environment) {
    for (const std::string& e : *options.environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
  }
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, args[0], &setup.actions, &setup.attributes, args.data(),
                                     options.environment ? env.data() : environ);
  if (spawned != 0) return tavo_core::err(os_error(spawned));
  out.write.reset();
  errors.write.reset();
  in.read.reset();

  // A stop wakes the loop through the wake pipe; the callback runs at most once.
  const int wake_fd = wake.write.fd;
  std::stop_callback on_stop(options.cancel, [wake_fd] {
    const char byte = 1;
    (void)write_without_sigpipe(wake_fd, &byte, 1);
  });

  Finished finished;
  std::size_t input_sent = 0;
  int read_error = 0;
  while (out.read.fd >= 0 || errors.read.fd >= 0) {
    if (options.cancel.stop_requested()) {
      finished.end = End::cancelled;
      break;
    }
    int wait_ms = -1;
    if (options.time_limit) {
      const auto left = *options.time_limit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - started);
      if (left.count() <= 0) {
        finished.end = End::timed_out;
        break;
      }
      wait_ms = static_cast<int>(std::min<long long>(left.count() + 1, 60'000));
    }
    pollfd fds[4] = {{out.read.fd, POLLIN, 0}, {errors.read.fd, POLLIN, 0}, {in.write.fd, POLLOUT, 0},
                     {wake.read.fd, POLLIN, 0}};
    if (::poll(fds, 4, wait_ms) < 0) {
      if (errno == EINTR) continue;
      read_error = errno;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? finished.output : finished.errors).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        (i == 0 ? out.read : errors.read).reset();
      } else if (errno != EINTR && errno != EAGAIN) {
        read_error = errno;
        (i == 0 ? out.read : errors.read).reset();
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const std::string& text = *options.input;
      const ssize_t n = (fds[2].revents & POLLOUT) != 0
                            ? write_without_sigpipe(in.write.fd, text.data() + input_sent,
                                                    std::min<std::size_t>(text.size() - input_sent, 65536))
                            : -1;
      if (n > 0) input_sent += static_cast<std::size_t>(n);
      // A child that stops reading early (or closed its input) gets no more.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || input_sent == text.size()) in.write.reset();
    }
    if (in.write.fd >= 0 && input_sent == options.input->size()) in.write.reset();
  }

  // The group is killed while the child is still unreaped, so its id cannot have been given to
  // another group yet; a program the child left behind in the group goes with it.
  siginfo_t info{};
  if (finished.end != End::exited) ::kill(-pid, SIGKILL);
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  ::kill(-pid, SIGKILL);
  int status = 0;
  reap(pid, status);
  if (finished.end != End::exited) return finished;
  if (read_error != 0) return tavo_core::err(os_error(read_error));
  finished.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return finished;
}

Result<Finished, std::error_code> run(const std::vector<std::string>& argv) { return run(argv, Options{}); }

Result<void, std::error_code> start_detached(const Detached& program) {
  if (program.argv.empty()) return tavo_core::err(os_error(EINVAL));
  // Everything the intermediate process uses is made here: after fork() it may only call what
  // is safe in a copy of a threaded process (posix_spawn allocates nothing on glibc, _exit).
  SpawnSetup setup;
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_addopen(&setup.actions, stream, "/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  // An inherited descriptor would keep our file locks (the suite presence among them) held.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  posix_spawn_file_actions_addchdir_np(&setup.actions, program.folder.c_str());
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigfillset(&defaults);
  posix_spawnattr_setsigmask(&setup.attributes, &empty);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  for (const std::string& a : program.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& e : program.environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  const pid_t intermediate = ::fork();
  if (intermediate < 0) return tavo_core::err(os_error(errno));
  if (intermediate == 0) {
    pid_t pid = -1;
    // The start's error travels back as the exit status (error numbers stay below 256).
    ::_exit(::posix_spawn(&pid, args[0], &setup.actions, &setup.attributes, args.data(), env.data()));
  }
  int status = 0;
  reap(intermediate, status);
  if (!WIFEXITED(status)) return tavo_core::err(os_error(ECHILD));
  if (WEXITSTATUS(status) != 0) return tavo_core::err(os_error(WEXITSTATUS(status)));
  return tavo_core::ok;
}

}  // namespace tavo_core::child_process
