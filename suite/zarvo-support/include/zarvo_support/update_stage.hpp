#pragma once
// The process-wide slot of a downloaded update waiting to be installed: Idle, Downloading (a
// StageTicket is out) or Ready with the release, its verified bytes and the version it was
// staged for. One download at a time: a second begin while one runs is told busy, not queued.
//
// Threads: any thread; every transition takes the slot's lock briefly, and an installation
// holds it for its whole step (lock()), so a begin that comes meanwhile waits for it.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zarvo_support::update_stage {

template <class Release>
class PendingUpdate;
template <class Release>
class StageTicket;

struct Busy {};
struct AlreadyReady {};

template <class Release>
using BeginResult = std::variant<StageTicket<Release>, Busy, AlreadyReady>;

template <class Release>
BeginResult<Release> check_pending_update(PendingUpdate<Release>& slot, std::string_view version);

// A claim on the slot by one download. Committing stores the release as Ready; a ticket that
// ends without a commit (a failed or abandoned download) sets the slot back to Idle.
template <class Release>
class StageTicket {
 public:
  StageTicket(StageTicket&& other) noexcept : slot_(other.slot_), committed_(other.committed_) { other.slot_ = nullptr; }
  StageTicket& operator=(StageTicket&&) = delete;
  ~StageTicket() {
    if (slot_ == nullptr || committed_) return;
    std::lock_guard lock(slot_->mutex_);
    slot_->state_ = typename PendingUpdate<Release>::Idle{};
  }

  void commit(Release release, std::string bytes, std::string version) {
    std::lock_guard lock(slot_->mutex_);
    slot_->state_ = typename PendingUpdate<Release>::Ready{std::move(release), std::move(bytes), std::move(version)};
    committed_ = true;
  }

 private:
  template <class R>
  friend BeginResult<R> check_pending_update(PendingUpdate<R>& slot, std::string_view version);
  explicit StageTicket(PendingUpdate<Release>* slot) : slot_(slot) {}
  PendingUpdate<Release>* slot_;
  bool committed_ = false;
};

template <class Release>
class PendingUpdate {
 public:
  struct Idle {};
  struct Downloading {};
  struct Ready {
    Release release;
    std::string bytes;
    std::string version;
  };
  using State = std::variant<Idle, Downloading, Ready>;

  // Held for an installation's whole step.
  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
  // The state; only while lock() is held.
  State& state_locked() { return state_; }

 private:
  template <class R>
  friend class StageTicket;
  template <class R>
  friend BeginResult<R> check_pending_update(PendingUpdate<R>& slot, std::string_view version);
  template <class R>
  friend void reset_pending_update(PendingUpdate<R>& slot);

  std::mutex mutex_;
  State state_ = Idle{};
};

// Idle: claimed; Downloading: busy; Ready for the byte-equal version: already ready; Ready for
// another version: that one is dropped and the slot claimed.
template <class Release>
BeginResult<Release> check_pending_update(PendingUpdate<Release>& slot, std::string_view version) {
  std::lock_guard lock(slot.mutex_);
  if (std::holds_alternative<typename PendingUpdate<Release>::Downloading>(slot.state_)) return Busy{};
  if (const auto* ready = std::get_if<typename PendingUpdate<Release>::Ready>(&slot.state_);
      ready != nullptr && ready->version == version)
    return AlreadyReady{};
  slot.state_ = typename PendingUpdate<Release>::Downloading{};
  return StageTicket<Release>(&slot);
}

// Drops a Ready release; Idle and Downloading stay.
template <class Release>
void reset_pending_update(PendingUpdate<Release>& slot) {
  std::lock_guard lock(slot.mutex_);
  if (std::holds_alternative<typename PendingUpdate<Release>::Ready>(slot.state_))
    slot.state_ = typename PendingUpdate<Release>::Idle{};
}

}  // namespace zarvo_support::update_stage
