#pragma once
// The snapshot request channel: unbounded, many senders and one receiver, one boolean per
// request (whether data changed). It keeps the order of requests, lets the receiver wait with
// and without a deadline, and tells it when every sender is gone.
//
// Threads: a sender (and its copies) may be used from any thread, the main one included:
// sending never waits. The receiver belongs to one thread, the publisher "tavo-publish"; its
// waits never hold a lock that a sender needs for longer than a queue operation.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tavo_app::state {

namespace detail {
struct ChannelCore {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<bool> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
};
}  // namespace detail

class SnapshotSender {
 public:
  SnapshotSender(const SnapshotSender& other);
  SnapshotSender& operator=(const SnapshotSender& other);
  SnapshotSender(SnapshotSender&& other) noexcept = default;
  SnapshotSender& operator=(SnapshotSender&& other) noexcept;
  ~SnapshotSender();
  // False when the receiver is gone; never blocks.
  bool send(bool data_changed) const;

 private:
  friend std::pair<SnapshotSender, class SnapshotReceiver> snapshot_channel();
  explicit SnapshotSender(std::shared_ptr<detail::ChannelCore> core);
  void release();
  std::shared_ptr<detail::ChannelCore> core_;
};

class SnapshotReceiver {
 public:
  enum class Status { received, timed_out, disconnected };
  struct Received {
    Status status = Status::disconnected;
    bool data_changed = false;
  };

  SnapshotReceiver(SnapshotReceiver&&) noexcept = default;
  SnapshotReceiver& operator=(SnapshotReceiver&&) noexcept = default;
  ~SnapshotReceiver();
  // Waits without a limit; disconnected once every sender is gone and the queue is empty.
  Received receive();
  // Waits until the deadline; a request already queued is taken even after it.
  Received receive_until(std::chrono::steady_clock::time_point deadline);

 private:
  friend std::pair<SnapshotSender, SnapshotReceiver> snapshot_channel();
  explicit SnapshotReceiver(std::shared_ptr<detail::ChannelCore> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::ChannelCore> core_;
};

std::pair<SnapshotSender, SnapshotReceiver> snapshot_channel();

}  // namespace tavo_app::state
