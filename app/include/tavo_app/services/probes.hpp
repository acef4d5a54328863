#pragma once
// The platform probes and long-lived platform services as the application holds them: the
// foreground tracker, the idle source, the activity capture and the sleep/wake monitor (the
// platform layer implements them; app/src/services/platform.cpp adapts it), and the live AI
// agent sessions' entries. Every operation may be called from any thread unless it says so.

#include <optional>
#include <set>
#include <string>

#include "tavo_app/process/teardown.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"
#include "tavo_platform/foreground/foreground.hpp"
#include "tavo_platform/idle/idle.hpp"

namespace tavo_app::services {

// An application in the foreground as the state remembers it, identifier first.
struct ForegroundApp {
  std::string identifier;
  std::optional<std::string> window_title;
  tavo_core::Instant since;
  std::optional<std::string> name{};  // the display name, when the platform gives one
};

// The platform's foreground source with the stop the shutdown calls.
class ForegroundTracker : public tavo_platform::foreground::ForegroundSource {
 public:
  // Ends the tracking; the availability becomes unavailable. Safe to call more than once.
  virtual void stop() = 0;
};

// Whether the tracker watches, and why not when it does not.
struct ForegroundStatus {
  bool available = false;
  std::string notice;  // empty while available
};
ForegroundStatus foreground_status(const tavo_platform::foreground::ForegroundSource& tracker);

using IdleBackend = tavo_platform::idle::IdleBackend;

// The activity capture: not running at creation; the orchestration starts it when the settings
// allow and the shutdown stops it. Called from the orchestration's threads, never the main one.
class ActivityCaptureHandle {
 public:
  virtual ~ActivityCaptureHandle() = default;
  virtual void set_capture_titles(bool on) = 0;
  // The system's error when the capture thread cannot start.
  virtual tavo_core::Result<void, std::string> start() = 0;
  // Safe to call at any time, also when never started.
  virtual void stop() = 0;
};

// The sleep/wake monitor's handle, kept from the orchestrator start to the shutdown.
class PowerWatch {
 public:
  virtual ~PowerWatch() = default;
  // What the monitor could set up, in its debug form.
  virtual std::string capability_text() const = 0;
  // Afterwards no event reaches the handler. Safe to call more than once; not from the handler.
  virtual void stop() = 0;
};

// AI agent session tracking as the timer orchestration and the shutdown see it. Any thread.
class AgentSessions {
 public:
  virtual ~AgentSessions() = default;
  // The running entries that agent tracking started itself.
  virtual std::set<std::string> live_entry_ids() const = 0;
  // The stop and the runner to wait for, handed out once; none afterwards.
  virtual std::optional<teardown::AgentTrackingWait> take_runner() = 0;
  // Asks the runner to finish, without waiting for it.
  virtual void request_stop() = 0;
};

}  // namespace tavo_app::services
