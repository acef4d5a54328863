#pragma once
// The suite writer lock: an exclusive flock(2) on a small lock file next to the data,
// tried without blocking and polled until a deadline. Every try opens its own descriptor,
// so a second holder in the same process is refused just like one in another process.
// The same value carries the migration marker that read-only opens wait for.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "tavo_core/result.hpp"
#include "zarvo_graph/error.hpp"

namespace zarvo_graph::migration_lock {

// An open lock file holding its exclusive lock. Dropping it unlocks and closes the file.
class HeldLock {
 public:
  HeldLock() = default;
  explicit HeldLock(int fd) : fd_(fd) {}
  HeldLock(HeldLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HeldLock& operator=(HeldLock&& other) noexcept;
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() { release(); }

  bool holds() const { return fd_ >= 0; }
  // Unlocks the whole file (a failure is ignored) and closes it. Safe to call twice.
  void release();

 private:
  int fd_ = -1;
};

// The outcome of one non-blocking try.
struct LockAttempt {
  enum class Kind { Acquired, Busy, Error };
  Kind kind = Kind::Busy;
  HeldLock lock;          // Acquired only
  std::error_code error;  // Error only
};

// One try, never waits: creates the parent folders (ignoring failure) and the file (never
// truncated), then locks it exclusively. Busy when another descriptor holds the lock or when
// the path no longer names the opened file; Error on any other failure. No descriptor stays
// open except in Acquired.
LockAttempt try_lock_file(const std::filesystem::path& path);

// Waits as long as it takes: opens the file (created when missing, never truncated; the folder
// is not created) and blocks until its exclusive lock is granted, opening it again when the name
// came to denote another file meanwhile. Fails with the open's or the lock's error.
tavo_core::Result<HeldLock, std::error_code> lock_file(const std::filesystem::path& path);

inline constexpr std::chrono::seconds kMarkerStaleAfter{30};
inline constexpr std::chrono::milliseconds kPollInterval{20};

struct MigrationLock {
  // The lock file taken by with_write_lock.
  std::optional<std::filesystem::path> writer_lock_path;
  // The marker file wait_for_marker watches.
  std::optional<std::filesystem::path> migration_marker_path;
  // Age after which a marker is ignored by wait_for_marker.
  std::chrono::nanoseconds marker_stale_after = kMarkerStaleAfter;

  // The writer lock "<folder>/<store_word>.oslock" (core, catalog, changebus).
  static MigrationLock for_store(const std::filesystem::path& folder, std::string_view store_word);

  // Takes the lock within the wait: a first try at once, then one every 20 ms. Fails with
  // StoreUnavailable without a lock path, LockTimeout (the lock file's name) when every try was
  // Busy, or Io with the most recent I/O error of a try.
  GraphResult<HeldLock> acquire(std::chrono::nanoseconds wait) const;

  // Runs the body while holding the lock and returns its result; the lock is released when the
  // body ends, by return or by exception. The body returns a tavo_core::Result whose error can
  // be built from a GraphError.
  template <class F>
  auto with_write_lock(std::chrono::nanoseconds wait, F&& body) const -> std::invoke_result_t<F&> {
    TAVO_ASSIGN_OR_RETURN(auto held, acquire(wait));
    return std::invoke(body);
  }
  // The same operation under the name some callers use.
  template <class F>
  auto with_lock(std::chrono::nanoseconds wait, F&& body) const -> std::invoke_result_t<F&> {
    return with_write_lock(wait, std::forward<F>(body));
  }

  // True when there is no marker or it is stale; false when a fresh marker was still present
  // once max_wait had passed. Polls every 20 ms.
  bool wait_for_marker(std::chrono::nanoseconds max_wait) const;
};

}  // namespace zarvo_graph::migration_lock
