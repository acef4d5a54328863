#pragma once
// One wake-up of the background update check: whether a check is due, the check, and what its
// outcome writes (the available-update slot, lastUpdateCheckAt, the next due time). The world
// is reached through a host, so the clock, the check and the state can be replaced. Runs on the
// thread that calls it; the host's check may block it.

#include <optional>
#include <string>

#include "tavo_app/updater/availability.hpp"
#include "tavo_core/instant.hpp"

namespace tavo_app::services::updater::in_app {

// What check_update gives: a newer release, nothing newer, or a failure's text.
struct CheckOutcome {
  enum class Kind { update, up_to_date, failed };
  Kind kind = Kind::up_to_date;
  std::string version;          // update: the release's
  std::string current_version;  // update: the running one's
  std::string error;            // failed
};

class CheckLoopHost {
 public:
  virtual ~CheckLoopHost() = default;
  struct Inputs {
    bool automatic_check = true;
    std::optional<tavo_core::Instant> last_update_check_at;
    UpdateChannel channel = UpdateChannel::none;
  };
  virtual tavo_core::Instant now() const = 0;
  // The application state's settings and stored runtime; nothing once the state is gone.
  virtual std::optional<Inputs> inputs() = 0;
  virtual CheckOutcome check() = 0;
  // Stores the version in the available-update slot; true when that changed it.
  virtual bool set_available(std::optional<std::string> version) = 0;
  virtual void request_snapshot() = 0;
  virtual void store_last_check(tavo_core::Instant at) = 0;
};

struct LoopSchedule {
  tavo_core::Instant started_at;
  std::optional<tavo_core::Instant> next_check;  // in memory only
};

// One wake-up after the 60 s sleep; false when the application state is gone (the loop ends).
bool wake(CheckLoopHost& host, LoopSchedule& schedule);

}  // namespace tavo_app::services::updater::in_app
