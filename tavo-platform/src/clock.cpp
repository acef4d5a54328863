#include "tavo_platform/clock.hpp"

namespace tavo_platform {
namespace {

class SystemWallClock final : public WallClock {
 public:
  tavo_core::Instant now() const override { return tavo_core::Instant::now(); }
};

}  // namespace

std::shared_ptr<WallClock> system_wall_clock() {
  static const auto clock = std::make_shared<SystemWallClock>();
  return clock;
}

}  // namespace tavo_platform
