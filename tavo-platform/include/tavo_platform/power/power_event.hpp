#pragma once
// What the sleep/wake monitor tells its subscriber.

#include <string>
#include <variant>

#include "tavo_core/instant.hpp"

namespace tavo_platform::power {

enum class PowerSignalSource { Logind, WindowsPowerBroadcast, MacWorkspace, ClockGap, Manual };
std::string_view debug_name(PowerSignalSource source);

// The system announced that it is about to suspend.
struct WillSleep {
  tavo_core::Instant at;
  PowerSignalSource source;
  friend bool operator==(const WillSleep&, const WillSleep&) = default;
};
// The system is awake again after sleeping about `slept_seconds`.
struct DidWake {
  tavo_core::Instant at;
  double slept_seconds;
  PowerSignalSource source;
  friend bool operator==(const DidWake&, const DidWake&) = default;
};
// The wall clock moved by `delta_seconds` more (positive) or less (negative) than the time
// that passed.
struct ClockChanged {
  tavo_core::Instant at;
  double delta_seconds;
  friend bool operator==(const ClockChanged&, const ClockChanged&) = default;
};

using PowerEvent = std::variant<WillSleep, DidWake, ClockChanged>;

// `DidWake { at: 2026-03-02T08:00:00Z, slept_seconds: 600, source: Logind }`.
std::string debug_text(const PowerEvent& event);

}  // namespace tavo_platform::power
