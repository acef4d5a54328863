#pragma once
// The clock-gap detector: samples of the awake clock (time asleep excluded), the asleep clock
// and the wall clock, compared to find sleeps and wall-clock changes, and the detection state
// that merges them with the system's own suspend and resume notices, so that one real sleep
// yields one WillSleep and one DidWake. Pure; the monitor guards the state with its lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "tavo_core/instant.hpp"
#include "tavo_platform/power/power_event.hpp"

namespace tavo_platform::power {

struct ClockDuration {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;  // 0 to 999,999,999
  static ClockDuration from_nanos(std::uint64_t nanos);
  friend bool operator==(const ClockDuration&, const ClockDuration&) = default;
};

// The awake clock and, where the system keeps one, the time spent asleep since boot.
struct UptimeReading {
  ClockDuration awake;
  std::optional<ClockDuration> asleep;
};

// The system's uptime clocks; tests drive their own. Any thread.
class UptimeClocks {
 public:
  virtual ~UptimeClocks() = default;
  virtual UptimeReading read() const = 0;
};
// CLOCK_MONOTONIC (which stops while the system sleeps) as the awake clock and CLOCK_BOOTTIME
// minus it as the asleep clock; without CLOCK_BOOTTIME the monotonic time since a process-wide
// base and no asleep clock.
std::shared_ptr<UptimeClocks> system_uptime_clocks();

struct ClockSample {
  ClockDuration awake;
  std::optional<ClockDuration> asleep;
  tavo_core::Instant wall;
  static ClockSample take(const UptimeClocks& clocks, tavo_core::Instant wall);
};

struct WakeFinding {
  tavo_core::Instant from;
  tavo_core::Instant to;
  double slept_seconds;
};
struct ClockChangeFinding {
  tavo_core::Instant at;
  double delta_seconds;
};
using GapFinding = std::variant<WakeFinding, ClockChangeFinding>;

// Compares the new sample with the one in the slot, which it then replaces (always). Nothing
// without a previous sample or when the clocks moved together (within 5 s).
std::optional<GapFinding> detect_gap(std::optional<ClockSample>& last_sample, const ClockSample& sample);

enum class WakeOrigin { OsNotification, ClockGap };

struct PendingSleep {
  bool baseline_valid = false;
  double baseline_asleep_seconds = 0.0;
  tavo_core::Instant announced_at;
  bool suppressed = false;
};

struct LastWake {
  double slept_seconds = 0.0;
  tavo_core::Instant from;
  tavo_core::Instant to;
  WakeOrigin origin = WakeOrigin::ClockGap;
};

struct DetectState {
  std::optional<PendingSleep> pending_sleep;
  std::optional<ClockSample> last_sample;
  std::optional<LastWake> last_wake;

  // A finding of the detector; a wake already reported by the system's notice yields nothing.
  std::optional<PowerEvent> on_gap(const GapFinding& finding);
  // The system announced a suspend; a repeat within 12 s, or one right after a wake the
  // detector found, yields nothing.
  std::optional<PowerEvent> on_will_sleep(const ClockSample& sample, PowerSignalSource source);
  // The system announced a resume; nothing without an announced suspend before it.
  std::optional<PowerEvent> on_did_wake(const ClockSample& sample, PowerSignalSource source);
};

}  // namespace tavo_platform::power
