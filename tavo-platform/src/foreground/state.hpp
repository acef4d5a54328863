#pragma once
// The tracker's shared state, written by the watching thread and read through the
// ForegroundSource operations on other threads. The state lock guards the current
// application, the no-app flag and the usage totals; the availability and the listeners of the
// window in front have a lock each; no two are held at once.

#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "tavo_platform/foreground/foreground.hpp"

namespace tavo_platform::foreground {

// The log target of the foreground tracker.
inline constexpr std::string_view kLogTarget = "tavo_platform::foreground";

class TrackerState {
 public:
  explicit TrackerState(std::shared_ptr<WallClock> wall) : wall_(std::move(wall)) {}

  // Counts the time since the last tick for what was in front, then applies the change.
  void record_sample(const ForegroundSample& sample);
  std::optional<ForegroundApp> current_app() const;
  bool no_app_in_front() const;
  DominantApp take_dominant();

  ForegroundAvailability availability() const;
  void set_availability(ForegroundAvailability availability);

  // The listeners of the window in front. The watching thread opens the watch once it follows
  // the display and ends it when it stops; a listener added before the opening or after the end
  // is refused (nothing). `notify` runs the listeners under their lock, so a removal waits for
  // a report under way.
  void open_front_watch();
  std::optional<std::uint64_t> add_front_listener(FrontListener listener);
  void remove_front_listener(std::uint64_t id);
  void notify_front(FrontChange change);

 private:
  struct Current {
    std::string bundle_id;
    std::string name;
    tavo_core::Instant since;
    std::optional<tavo_core::Instant> left_at;
  };
  struct Usage {
    std::string bundle_id;
    std::string name;
    double seconds = 0.0;
  };
  struct Counts {
    std::optional<Current> current;
    bool no_app = false;
    std::unordered_map<std::string, Usage> totals;
    double no_app_seconds = 0.0;
    std::optional<tavo_core::Instant> last_tick;
  };
  // Under the state lock.
  static void accumulate(Counts& counts, const tavo_core::Instant& now);
  static std::optional<ForegroundApp> app_of(const Counts& counts, const tavo_core::Instant& now);

  std::shared_ptr<WallClock> wall_;
  mutable std::mutex state_mutex_;
  Counts counts_;
  mutable std::mutex availability_mutex_;
  ForegroundAvailability availability_ = Unavailable{UnavailableReason::BackendFailed, "not started"};
  std::mutex listeners_mutex_;
  enum class Watch { not_open, open, ended } watch_ = Watch::not_open;
  std::uint64_t next_listener_ = 1;
  std::map<std::uint64_t, FrontListener> listeners_;
};

}  // namespace tavo_platform::foreground
