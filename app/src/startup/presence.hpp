#pragma once
// The application's presence in the suite: announced once before logging exists (its
// outcome kept for the set-up hook), and held again by the surfaces from their set-up until
// their teardown, so that a second start that the single-instance guard lets through (another
// runtime folder, the same home) sees the running instance and hands over.

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "tavo_core/guarded.hpp"

namespace zarvo_graph::app_registry {
class AppPresence;
}

namespace tavo_app::startup {

// The outcome of announcing the presence in the suite.
struct Announced {
  std::shared_ptr<zarvo_graph::app_registry::AppPresence> presence;
};
struct HeldElsewhere {};
struct NotAnnounced {
  std::string error;
};
using StartupPresence = std::variant<Announced, HeldElsewhere, NotAnnounced>;

// Kept from the start-up sequence to the set-up hook, which takes it out. Storing over an
// `Announced` value releases its lock. Both run on the main thread.
using PresenceSlot = tavo_core::Guarded<std::optional<StartupPresence>>;

// Registers this application with the suite's registry: container folder, executable and
// the version. A presence lock another process holds gives HeldElsewhere.
StartupPresence announce_presence();
// The start-up log line of the outcome (target "tavo_app").
void log_presence_outcome(const StartupPresence& presence);

// The presence the surfaces hold until their teardown. Main thread.
class SurfacePresence {
 public:
  enum class Outcome { held, held_elsewhere, not_held };
  // Registers again (a lock held here is released first) and keeps the lock; logs the
  // outcome with the target "tavo_app::surface".
  Outcome take();
  // Gives the lock up; nothing when none is held.
  void release();
  bool held() const { return presence_ != nullptr; }

 private:
  std::shared_ptr<zarvo_graph::app_registry::AppPresence> presence_;
};

}  // namespace tavo_app::startup
