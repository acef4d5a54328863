#pragma once
// Wall-time arithmetic shared by the power monitor and the foreground tracker: differences in
// whole milliseconds (truncated towards zero), moves by seconds rounded to whole milliseconds.

#include <cmath>
#include <cstdint>

#include "tavo_core/instant.hpp"

namespace tavo_platform::wall_time {

// Whole milliseconds from `from` to `to` (negative when `to` is earlier), truncated towards zero.
inline std::int64_t millis_between(const tavo_core::Instant& from, const tavo_core::Instant& to) {
  // Wide enough for any two instants (a clock set centuries off must not overflow).
  const __int128 seconds = static_cast<__int128>(to.unix_seconds()) - from.unix_seconds();
  const __int128 nanos = static_cast<__int128>(to.nanos()) - from.nanos();
  return static_cast<std::int64_t>((seconds * 1'000'000'000 + nanos) / 1'000'000);
}

inline double seconds_between(const tavo_core::Instant& from, const tavo_core::Instant& to) {
  return static_cast<double>(millis_between(from, to)) / 1000.0;
}

// The instant `seconds` earlier, the amount rounded to whole milliseconds (half away from
// zero); the instant itself when that leaves the representable range.
inline tavo_core::Instant minus_seconds(const tavo_core::Instant& at, double seconds) {
  if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e9) return at;
  const std::int64_t millis = std::llround(seconds * 1000.0);
  return at.plus_nanos(-millis * 1'000'000).value_or(at);
}

}  // namespace tavo_platform::wall_time
