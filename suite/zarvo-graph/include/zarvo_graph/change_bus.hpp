#pragma once
// The change bus: how every process on one suite container learns that the suite store
// changed. It carries no content, only the counter file <container>/graph.changed, whose text
// a writer changes after each committed write ("<decimal>\n", replaced by rename); readers
// poll it and run their handler once a burst of changes has calmed down.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "tavo_core/named_thread.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/migration_lock.hpp"

namespace zarvo_graph::change_bus {

// The wait of a post for changebus.oslock; after it the counter is written without the lock.
inline constexpr std::chrono::seconds kPostLockWait{2};

namespace detail {
struct WakeChannel;
}

// A running watch of the counter file. Dropping it stops the watcher thread and waits for it
// to end, except on the watcher thread itself (from inside the handler), where the thread is
// left to end on its own once the handler returns.
class Subscription {
 public:
  Subscription();
  Subscription(Subscription&& other) noexcept;
  Subscription& operator=(Subscription&& other) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription();

  // False when the watcher thread could not be started (the handler never runs).
  bool is_watching() const { return thread_.joinable(); }

 private:
  friend class ChangeBus;
  void drop();

  std::shared_ptr<detail::WakeChannel> wake_;  // the sending side; absent without a thread
  std::shared_ptr<std::atomic<bool>> stop_;
  tavo_core::NamedThread thread_;
};

class ChangeBus {
 public:
  // The bus of the container: graph.changed and changebus.oslock in it. Touches no file.
  explicit ChangeBus(const std::filesystem::path& container);

  const std::filesystem::path& counter_path() const { return counter_path_; }
  const migration_lock::MigrationLock& lock() const { return lock_; }

  // Announces one change: the counter plus one under changebus.oslock (2 s), else, without the
  // lock, plus a random 1 to 256. A failed file write is logged and not returned; the one
  // error is a failing random source (needed for the step without the lock), which is logged
  // too and means no change was announced.
  GraphStatus post() const;

  // The locked step of a post: within the wait, the counter plus one (1 when there is none).
  // Fails with the lock's error (nothing written) or a failing random source.
  GraphStatus increment_under_lock(std::chrono::nanoseconds wait) const;

  // The counter's value: the file's text trimmed of white space, an unsigned decimal with an
  // optional "+"; nothing when the file is missing, not UTF-8 or holds anything else.
  std::optional<std::uint64_t> read_counter() const;

  // Replaces the counter atomically ("<value>\n" through ".graph.changed.<pid>.<uuid>.tmp",
  // not flushed, renamed over the counter with up to five tries 10 ms apart), falling back to a
  // direct write. A failed write is logged as a warning and dropped. A process's first write
  // also removes temporaries that writers which have ended left beside the counter.
  GraphStatus write_counter(std::uint64_t value) const;

  // Watches the counter on a thread "zarvo-changebus": every poll interval it reads the file's
  // text; a change runs the handler once the text stayed the same for the debounce, and at the
  // latest five debounces after the first change of a burst; with a periodic interval the
  // handler also runs when that long has passed since its last run. The text at the time of
  // subscribing counts as seen. The handler runs on the watcher thread, never twice at a time;
  // an exception escaping it is logged and the watch goes on.
  Subscription subscribe(std::chrono::milliseconds poll_interval, std::chrono::milliseconds debounce,
                         std::optional<std::chrono::milliseconds> periodic_interval,
                         std::function<void()> handler) const;

 private:
  GraphStatus locked_increment() const;

  std::filesystem::path counter_path_;
  migration_lock::MigrationLock lock_;
};

}  // namespace zarvo_graph::change_bus
