#pragma once
// The wall clock the probes read. The application passes the system clock; tests drive their
// own. Any thread.

#include <memory>

#include "tavo_core/instant.hpp"

namespace tavo_platform {

class WallClock {
 public:
  virtual ~WallClock() = default;
  // The current UTC date-time.
  virtual tavo_core::Instant now() const = 0;
};

// The system's real-time clock.
std::shared_ptr<WallClock> system_wall_clock();

}  // namespace tavo_platform
