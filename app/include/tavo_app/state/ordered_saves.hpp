#pragma once
// One file's saves, written after the lock that ordered their values: a save takes its ticket
// while that lock is held and writes once the lock is let go. The writes run one at a time,
// and a save whose ticket is older than one written already is skipped: the later value
// holds its change too. So the file never goes back to an earlier value, and nobody waits on
// the lock while the disk is written.
//
// Threads: any; `ticket` only while the lock that orders the values is held.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace tavo_app::state {

class OrderedSaves {
 public:
  std::uint64_t ticket() { return issued_.fetch_add(1) + 1; }
  // Whether no save took a ticket after this one.
  bool is_latest(std::uint64_t ticket) const { return issued_.load() == ticket; }

  // Runs the write unless the write of a later ticket has run; false when skipped.
  template <class Write>
  bool write(std::uint64_t ticket, Write&& write) {
    std::lock_guard lock(mutex_);
    if (ticket <= written_) return false;
    written_ = ticket;
    write();
    return true;
  }

 private:
  std::atomic<std::uint64_t> issued_{0};
  std::mutex mutex_;
  std::uint64_t written_ = 0;  // under mutex_
};

}  // namespace tavo_app::state
