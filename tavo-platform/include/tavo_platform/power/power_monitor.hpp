#pragma once
// The sleep/wake monitor: the clock-gap thread `tavo-clock-gap` (every 5 s) and logind's
// PrepareForSleep notices on the system bus (thread `tavo-power-bus`) feed one detection state,
// which hands each resulting PowerEvent to the one subscriber, one event at a time, on the
// thread that produced it. The subscriber must not call stop.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tavo_platform/clock.hpp"
#include "tavo_platform/power/clock_gap.hpp"
#include "tavo_platform/power/power_event.hpp"

namespace tavo_platform::power {

// What the monitor could set up.
struct PowerCapability {
  std::optional<PowerSignalSource> signal_source;  // Logind when the notice thread runs
  std::optional<std::string> signal_detail;        // why the notice thread did not start
  bool gap_detection = false;                      // the clock-gap thread runs
  bool suspend_clock = false;                      // the first sample had an asleep clock
};
// `PowerCapability { signal_source: Some(Logind), signal_detail: None, gap_detection: true, suspend_clock: true }`.
std::string debug_text(const PowerCapability& capability);

class PowerMonitor {
 public:
  using Subscriber = std::function<void(const PowerEvent&)>;

  struct Options {
    std::shared_ptr<WallClock> wall = system_wall_clock();
    std::shared_ptr<UptimeClocks> clocks = system_uptime_clocks();
    std::chrono::milliseconds interval{5000};  // of the clock-gap thread
    bool listen_to_logind = true;
    // The bus on which logind is asked; nothing: the system bus.
    std::optional<std::string> logind_bus_address;
  };

  // Never fails; a source that did not start shows in the capability and the log.
  static PowerMonitor start(Subscriber subscriber);
  static PowerMonitor start(Subscriber subscriber, Options options);

  PowerMonitor(PowerMonitor&&) noexcept;
  PowerMonitor& operator=(PowerMonitor&&) noexcept;
  ~PowerMonitor();  // stops

  const PowerCapability& capability() const;

  // The entry operations; each may deliver one event to the subscriber on the calling thread.
  // Any thread.
  void check_clock() const;
  void will_sleep(PowerSignalSource source) const;
  void did_wake(PowerSignalSource source) const;

  // Stops both sources; afterwards nothing is delivered. Safe to call more than once; not from
  // the subscriber.
  void stop();

  struct State;

 private:
  explicit PowerMonitor(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tavo_platform::power
