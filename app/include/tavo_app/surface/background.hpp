#pragma once
// The surfaces' background bodies that keep the main thread from waiting: the tray tick loop
// (it wakes only when a shown minute can change, as surface::tray::next_minute_tick works it
// out), the short deferrals of the mini timer (sleep, check again, then hand one step to the
// main thread), and the onboarding panel opener. The surfaces start them on threads of their own; whatever they do to a window
// goes through the step they are handed, which posts it to the main thread.
//
// Threads: each body runs on the thread it is started on; TickSender's methods may be called
// from any thread.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tavo_core/instant.hpp"

namespace tavo_app::shell {
class ShellControl;
}

namespace tavo_app::surface {

namespace tray {

// The next whole minute of the wall clock after `now`; `now` itself when that cannot be had.
tavo_core::Instant next_wall_minute(tavo_core::Instant now);

}  // namespace tray

// The tray tick channel: empty messages that make the loop recompute its wake-up, and its end.
class TickChannel {
 public:
  enum class Wake { timeout, message, closed };
  void send();
  void close();
  // Waits for a message or the end until the deadline (none: without one).
  Wake wait_until(std::optional<std::chrono::steady_clock::time_point> deadline);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t pending_ = 0;
  bool closed_ = false;
};

// What the tray tick loop reads and does.
struct TrayTickParts {
  std::function<tavo_core::Instant()> now;  // the UTC clock
  // The start moments of every open part of the running timers, as the surface holds them.
  std::function<std::vector<tavo_core::Instant>()> open_part_starts;
  // After a wake-up on time, in this order: the tray update, the panel re-placed on a
  // changed display, the mini timer's state published, the mini timer re-placed.
  std::vector<std::function<void()>> refresh;
  std::function<std::chrono::steady_clock::time_point()> monotonic = std::chrono::steady_clock::now;
};

inline constexpr std::chrono::milliseconds kTickMargin{150};

// The body of "tavo-tray-tick": waits until 150 ms after the next tick and refreshes; a
// message makes it recompute without refreshing; the channel's end ends it.
void tray_tick_loop(TrayTickParts parts, std::shared_ptr<TickChannel> channel);

// One deferral: sleeps, then runs `act` when `still_wanted` (checked after the sleep, may be
// empty) says so. The mini timer's scale adoption (100 ms), its move adoption (400 ms, wanted
// while the move generation is still the one handed over), the tray registration retry (the
// delay handed over) and the mini timer toggle (no sleep) are such deferrals; their `act`
// posts its window step to the main thread.
void run_deferred(std::chrono::milliseconds delay, const std::function<bool()>& still_wanted,
                  const std::function<void()>& act);

// The onboarding panel opener: after `delay` (800 ms), when the state is registered and a
// fresh snapshot says onboarding is not completed, the panel is ensured for onboarding.
void open_onboarding_panel_later(std::weak_ptr<shell::ShellControl> shell,
                                 std::chrono::milliseconds delay = std::chrono::milliseconds(800));

}  // namespace tavo_app::surface
