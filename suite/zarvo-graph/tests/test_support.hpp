#pragma once
// Fixtures shared by the suite-store tests: a fresh temporary folder, environment overrides,
// and a second process that holds a lock file.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "zarvo_graph/migration_lock.hpp"

namespace zarvo_graph::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarvo-graph-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or unsets) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A forked child that takes the lock file and keeps it for `hold`, then exits without
// releasing it explicitly. The constructor returns once the child holds the lock.
class LockHolderProcess {
 public:
  LockHolderProcess(const std::filesystem::path& lock_file, std::chrono::milliseconds hold) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      auto attempt = migration_lock::try_lock_file(lock_file);
      while (attempt.kind != migration_lock::LockAttempt::Kind::Acquired) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        attempt = migration_lock::try_lock_file(lock_file);
      }
      const char ready = 'r';
      (void)!::write(fds[1], &ready, 1);
      std::this_thread::sleep_for(hold);
      ::_exit(0);
    }
    ::close(fds[1]);
    char ready = 0;
    (void)!::read(fds[0], &ready, 1);
    ::close(fds[0]);
  }
  ~LockHolderProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // Waits for the child's own end.
  void join() {
    if (pid_ <= 0) return;
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  LockHolderProcess(const LockHolderProcess&) = delete;
  LockHolderProcess& operator=(const LockHolderProcess&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace zarvo_graph::testing
