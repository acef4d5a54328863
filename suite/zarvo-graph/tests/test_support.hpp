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

#include <gtest/gtest.h>

#include "tavo_testing/temp_dir.hpp"
#include "zarvo_graph/migration_lock.hpp"

namespace zarvo_graph::testing {

using tavo_testing::ScopedEnv;
using tavo_testing::TempDir;

// A forked child that takes the lock file and keeps it for `hold`, then exits without
// releasing it explicitly; destroying the fixture ends it earlier. The constructor returns once
// the child holds the lock, or once it gave up: a lock it cannot take within 10 s (another
// holder, an error) makes it exit, and the fixture fails the test. Tests that need the lock
// held give a hold far beyond their waits, so that a slow machine cannot let it lapse early.
class LockHolderProcess {
 public:
  static constexpr std::chrono::seconds kTakeWithin{10};

  LockHolderProcess(const std::filesystem::path& lock_file, std::chrono::milliseconds hold) {
    int fds[2];
    if (::pipe(fds) != 0) {
      ADD_FAILURE() << "no pipe to the lock holder";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const auto deadline = std::chrono::steady_clock::now() + kTakeWithin;
      auto attempt = migration_lock::try_lock_file(lock_file);
      while (attempt.kind != migration_lock::LockAttempt::Kind::Acquired) {
        if (std::chrono::steady_clock::now() >= deadline) ::_exit(1);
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
    // A child that gave up closes the pipe without a byte.
    holds_ = ::read(fds[0], &ready, 1) == 1 && ready == 'r';
    ::close(fds[0]);
    if (!holds_) ADD_FAILURE() << "the second process could not take " << lock_file;
  }
  ~LockHolderProcess() { end(); }
  // True when the child took the lock.
  bool holds() const { return holds_; }
  // Ends the child at once; it dies holding the lock, without releasing it.
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  LockHolderProcess(const LockHolderProcess&) = delete;
  LockHolderProcess& operator=(const LockHolderProcess&) = delete;

 private:
  pid_t pid_ = -1;
  bool holds_ = false;
};

}  // namespace zarvo_graph::testing
