#pragma once
// The watcher side of a change-bus subscription: the wake-up channel between the handle and
// its thread, and the loop the thread runs.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "zarvo_graph/change_bus.hpp"

namespace zarvo_graph::change_bus::detail {

// The wake-up between a subscription handle and its watcher. Only closing it (the handle being
// dropped) wakes the watcher, at once rather than at its next poll.
struct WakeChannel {
  enum class Wait { TimedOut, Woken };

  void close();
  // Waits up to the timeout for the close.
  Wait wait_for(std::chrono::steady_clock::duration timeout);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool closed_ = false;
};

// The counter file's whole text, or nothing when it cannot be read or is not UTF-8.
std::optional<std::string> read_counter_text(const std::filesystem::path& path);

struct WatchState {
  std::shared_ptr<WakeChannel> wake;
  std::shared_ptr<std::atomic<bool>> stop;
  std::filesystem::path counter_path;
  std::optional<std::string> last_content;
  std::chrono::steady_clock::duration poll_interval;
  std::chrono::steady_clock::duration debounce;
  std::optional<std::chrono::steady_clock::duration> periodic_interval;
  std::function<void()> handler;
};

}  // namespace zarvo_graph::change_bus::detail

namespace zarvo_graph::change_bus {

// The body of the watcher thread; returns when the stop flag is set or the channel wakes it.
void watch_loop(detail::WatchState state);

}  // namespace zarvo_graph::change_bus
