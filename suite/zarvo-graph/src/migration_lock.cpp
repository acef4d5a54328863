#include "zarvo_graph/migration_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "path_text.hpp"
#include "tavo_core/file_io.hpp"

namespace zarvo_graph::migration_lock {
namespace {

using tavo_core::file_io::last_os_error;

}  // namespace

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void HeldLock::release() {
  if (fd_ < 0) return;
  (void)::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

namespace {

// Opens the lock file (created when missing, never truncated) and locks it with `operation`:
// LOCK_EX waits for the lock, LOCK_EX | LOCK_NB does not.
LockAttempt open_and_lock(const std::filesystem::path& path, int operation) {
  LockAttempt attempt;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    attempt.kind = LockAttempt::Kind::Error;
    attempt.error = last_os_error();
    return attempt;
  }
  int rc = 0;
  do {
    rc = ::flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int code = errno;
    ::close(fd);
    if (code == EWOULDBLOCK) {
      attempt.kind = LockAttempt::Kind::Busy;
    } else {
      attempt.kind = LockAttempt::Kind::Error;
      attempt.error = {code, std::system_category()};
    }
    return attempt;
  }
  // A file deleted or replaced after the open is no lock on what the name now denotes; the
  // caller's next try opens that.
  struct stat held {};
  struct stat named {};
  if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino) {
    ::close(fd);
    attempt.kind = LockAttempt::Kind::Busy;
    return attempt;
  }
  attempt.kind = LockAttempt::Kind::Acquired;
  attempt.lock = HeldLock(fd);
  return attempt;
}

}  // namespace

LockAttempt try_lock_file(const std::filesystem::path& path) {
  if (path.has_parent_path()) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
  }
  return open_and_lock(path, LOCK_EX | LOCK_NB);
}

tavo_core::Result<HeldLock, std::error_code> lock_file(const std::filesystem::path& path) {
  for (;;) {
    LockAttempt attempt = open_and_lock(path, LOCK_EX);
    if (attempt.kind == LockAttempt::Kind::Acquired) return std::move(attempt.lock);
    if (attempt.kind == LockAttempt::Kind::Error) return tavo_core::err(attempt.error);
  }
}

MigrationLock MigrationLock::for_store(const std::filesystem::path& folder, std::string_view store_word) {
  MigrationLock lock;
  lock.writer_lock_path = folder / (std::string(store_word) + ".oslock");
  return lock;
}

GraphResult<HeldLock> MigrationLock::acquire(std::chrono::nanoseconds wait) const {
  if (!writer_lock_path) return tavo_core::err(GraphError::store_unavailable("MigrationLock: no writer lock configured"));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::optional<std::error_code> last_error;
  for (;;) {
    LockAttempt attempt = try_lock_file(*writer_lock_path);
    if (attempt.kind == LockAttempt::Kind::Acquired) return std::move(attempt.lock);
    if (attempt.kind == LockAttempt::Kind::Error) last_error = attempt.error;
    if (std::chrono::steady_clock::now() >= deadline) {
      if (last_error) return tavo_core::err(GraphError(*last_error));
      return tavo_core::err(GraphError::lock_timeout(detail::lossy_path_text(writer_lock_path->filename())));
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool MigrationLock::wait_for_marker(std::chrono::nanoseconds max_wait) const {
  if (!migration_marker_path) return true;
  const auto deadline = std::chrono::steady_clock::now() + max_wait;
  for (;;) {
    struct stat info {};
    if (::stat(migration_marker_path->c_str(), &info) != 0) return true;
    const auto written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    const auto now = std::chrono::system_clock::now();
    if (written <= now && now - written > marker_stale_after) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace zarvo_graph::migration_lock
