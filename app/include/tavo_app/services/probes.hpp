#pragma once
// The platform probes the orchestration asks: the foreground application, the seconds since
// the user's last input, and the live AI agent sessions' entries. Their owners implement them.

#include <optional>
#include <set>
#include <string>

#include "tavo_core/instant.hpp"

namespace tavo_app::services {

// An application in the foreground, identifier first.
struct ForegroundApp {
  std::string identifier;
  std::optional<std::string> window_title;
  tavo_core::Instant since;
  std::optional<std::string> name{};  // the display name, when the platform gives one
};

class ForegroundTracker {
 public:
  struct Availability {
    bool available = false;
    std::string notice;  // why not, when unavailable
  };
  virtual ~ForegroundTracker() = default;
  virtual Availability availability() const = 0;
  virtual std::optional<ForegroundApp> current_app() const = 0;
  // The icon (a data URL) the tracker holds for the application with that identifier.
  virtual std::optional<std::string> icon_for(const std::string& identifier) const = 0;
};

class IdleBackend {
 public:
  virtual ~IdleBackend() = default;
  // Seconds since the last user input; nothing when the platform cannot tell.
  virtual std::optional<double> idle_seconds() const = 0;
};

// AI agent session tracking as the timer orchestration sees it.
class AgentSessions {
 public:
  virtual ~AgentSessions() = default;
  // The time entries held for live sessions.
  virtual std::set<std::string> live_entry_ids() const = 0;
};

}  // namespace tavo_app::services
