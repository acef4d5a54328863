#include "tavo_app/updater/progress_tracker.hpp"

namespace tavo_app::services::updater::in_app {

std::optional<ipc::UpdateProgressPayload> ProgressTracker::on_chunk(std::uint64_t chunk_length,
                                                                    std::optional<std::uint64_t> content_length,
                                                                    Clock::time_point now) {
  std::lock_guard lock(mutex_);
  downloaded_ += chunk_length;
  total_ = content_length;
  const bool first = !last_event_;
  const bool completes = total_ && downloaded_ >= *total_;
  const bool late = last_event_ && now >= *last_event_ && now - *last_event_ >= std::chrono::milliseconds(100);
  if (!first && !completes && !late) return std::nullopt;
  last_event_ = now;
  return ipc::UpdateProgressPayload{downloaded_, total_, false};
}

ipc::UpdateProgressPayload ProgressTracker::on_finish() const {
  std::lock_guard lock(mutex_);
  return ipc::UpdateProgressPayload{downloaded_, total_ ? total_ : std::optional<std::uint64_t>(downloaded_), false};
}

}  // namespace tavo_app::services::updater::in_app
