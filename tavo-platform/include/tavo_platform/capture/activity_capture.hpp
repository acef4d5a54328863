#pragma once
// Activity capture: once a minute while the user is active (recent input, or a microphone in
// use), one sample of the application that dominated the minute and, when the user allows it,
// the title of the window in front, handed to the store. Runs on the thread
// `tavo-activity-capture`; start and stop from the orchestration's threads.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"
#include "tavo_platform/clock.hpp"
#include "tavo_platform/foreground/foreground.hpp"
#include "tavo_platform/idle/idle.hpp"
#include "tavo_platform/presence/presence.hpp"

namespace tavo_platform::capture {

struct ActivitySample {
  std::optional<std::string> app_bundle_id;  // present exactly when app_name is
  std::optional<std::string> app_name;
  std::optional<std::string> window_title;
  tavo_core::Instant timestamp;
  friend bool operator==(const ActivitySample&, const ActivitySample&) = default;
};

// Where samples go; the application implements it over its database. Called from the capture
// thread and from the thread that calls start.
class ActivityStore {
 public:
  virtual ~ActivityStore() = default;
  // The error's text when the sample cannot be stored.
  virtual tavo_core::Result<void, std::string> insert(const ActivitySample& sample) = 0;
  // Removes the samples whose timestamp lies before the cutoff.
  virtual tavo_core::Result<void, std::string> prune(tavo_core::Instant cutoff) = 0;
};

class ActivityCapture {
 public:
  ActivityCapture(std::shared_ptr<ActivityStore> store, std::shared_ptr<idle::IdleBackend> idle,
                  std::shared_ptr<foreground::ForegroundSource> foreground, std::shared_ptr<WallClock> wall,
                  std::chrono::nanoseconds interval);
  ~ActivityCapture();  // stops
  ActivityCapture(const ActivityCapture&) = delete;
  ActivityCapture& operator=(const ActivityCapture&) = delete;

  // Until one is installed the probe never reports a microphone in use nor a title.
  void set_presence_probe(std::shared_ptr<presence::PresenceProbe> probe);
  // Read at every capture step; off at creation.
  void set_capture_titles(bool on);

  // Restarts capture: stops a running worker, prunes samples older than 30 days, takes one
  // sample at once, then starts the worker. The system's error when the thread cannot start.
  tavo_core::Result<void, std::string> start();
  // Stops the worker if one runs (waiting for a step in progress); safe to call at any time.
  void stop();

  // One capture step (what the worker runs every interval).
  void capture_once() const;

  struct Shared;

 private:
  struct Worker;
  std::shared_ptr<Shared> shared_;
  std::mutex worker_mutex_;
  std::unique_ptr<Worker> worker_;
};

}  // namespace tavo_platform::capture
