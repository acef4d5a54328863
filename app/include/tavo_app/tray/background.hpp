#pragma once
// The surfaces' background bodies that keep the main thread from waiting: the tray tick loop
// (it wakes only when a shown minute can change, as surface::tray::next_minute_tick works it
// out), the short deferrals of the surfaces (wait on the runtime's timer, check again, then
// hand one step to the main thread), and the onboarding panel opener. Whatever they do to a
// window goes through the step they are handed, which posts it to the main thread.
//
// Threads: the tray tick loop runs on the thread it is started on; a deferral's steps run on
// the runtime's threads; TickSender's methods may be called from any thread.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tavo_core/instant.hpp"

namespace tavo_shell {
class App;
}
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

// Runs a step once the delay has passed, on the runtime's timer (runtime::Runtime::spawn_after);
// a runtime that has stopped drops it. Any thread.
using RunAfter = std::function<void(std::chrono::milliseconds delay, std::function<void()> step)>;

// One deferral: once the delay has passed, runs `act` when `still_wanted` (checked then, may be
// empty) says so; without a runtime (`later` empty) nothing runs. The mini timer's scale
// adoption (100 ms) and its move adoption (400 ms, wanted while the move generation is still
// the one handed over) are such deferrals; their `act` posts its window step to the main thread.
void run_deferred(const RunAfter& later, std::chrono::milliseconds delay, std::function<bool()> still_wanted,
                  std::function<void()> act);

// The onboarding panel opener, run 800 ms after the start by the runtime's timer: when the
// state is registered and a fresh snapshot says onboarding is not completed, it posts
// `open_onboarding_panel` to the main thread.
void open_onboarding_panel_later(std::weak_ptr<shell::ShellControl> shell);
// Main thread: ensures the panel for onboarding unless the main window shows (it holds the
// same welcome then).
void open_onboarding_panel(tavo_shell::App& app, const std::weak_ptr<shell::ShellControl>& shell);

}  // namespace tavo_app::surface
