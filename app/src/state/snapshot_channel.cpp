#include "tavo_app/state/snapshot_channel.hpp"

namespace tavo_app::state {

SnapshotSender::SnapshotSender(std::shared_ptr<detail::ChannelCore> core) : core_(std::move(core)) {
  std::lock_guard lock(core_->mutex);
  ++core_->senders;
}

SnapshotSender::SnapshotSender(const SnapshotSender& other) : core_(other.core_) {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  ++core_->senders;
}

SnapshotSender& SnapshotSender::operator=(const SnapshotSender& other) {
  if (this == &other) return *this;
  release();
  core_ = other.core_;
  if (core_) {
    std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }
  return *this;
}

SnapshotSender& SnapshotSender::operator=(SnapshotSender&& other) noexcept {
  if (this == &other) return *this;
  release();
  core_ = std::move(other.core_);
  return *this;
}

SnapshotSender::~SnapshotSender() { release(); }

void SnapshotSender::release() {
  if (!core_) return;
  {
    std::lock_guard lock(core_->mutex);
    --core_->senders;
  }
  // The receiver learns of the last sender's end.
  core_->ready.notify_all();
  core_.reset();
}

bool SnapshotSender::send(bool data_changed) const {
  if (!core_) return false;
  {
    std::lock_guard lock(core_->mutex);
    if (!core_->receiver_alive) return false;
    core_->queue.push_back(data_changed);
  }
  core_->ready.notify_one();
  return true;
}

SnapshotReceiver::~SnapshotReceiver() {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  core_->receiver_alive = false;
  core_->queue.clear();
}

SnapshotReceiver::Received SnapshotReceiver::receive() {
  std::unique_lock lock(core_->mutex);
  core_->ready.wait(lock, [&] { return !core_->queue.empty() || core_->senders == 0; });
  if (core_->queue.empty()) return {Status::disconnected, false};
  const bool flag = core_->queue.front();
  core_->queue.pop_front();
  return {Status::received, flag};
}

SnapshotReceiver::Received SnapshotReceiver::receive_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(core_->mutex);
  core_->ready.wait_until(lock, deadline, [&] { return !core_->queue.empty() || core_->senders == 0; });
  if (!core_->queue.empty()) {
    const bool flag = core_->queue.front();
    core_->queue.pop_front();
    return {Status::received, flag};
  }
  if (core_->senders == 0) return {Status::disconnected, false};
  return {Status::timed_out, false};
}

std::pair<SnapshotSender, SnapshotReceiver> snapshot_channel() {
  auto core = std::make_shared<detail::ChannelCore>();
  return {SnapshotSender(core), SnapshotReceiver(core)};
}

}  // namespace tavo_app::state
