#pragma once
// The in-app download's progress, thinned for the windows: the first chunk, the chunk that
// reaches a known total and any chunk 100 ms after the last reported one are reported; the
// closing event carries the final counts (the received size as total when none was
// announced). Any thread; the counters are behind the tracker's own lock.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "tavo_app/ipc/results.hpp"

namespace tavo_app::services::updater::in_app {

class ProgressTracker {
 public:
  using Clock = std::chrono::steady_clock;

  // Counts the chunk; the event to emit when one is due.
  std::optional<ipc::UpdateProgressPayload> on_chunk(std::uint64_t chunk_length,
                                                     std::optional<std::uint64_t> content_length, Clock::time_point now);
  // The closing event, once the body has ended.
  ipc::UpdateProgressPayload on_finish() const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t downloaded_ = 0;
  std::optional<std::uint64_t> total_;
  std::optional<Clock::time_point> last_event_;
};

}  // namespace tavo_app::services::updater::in_app
