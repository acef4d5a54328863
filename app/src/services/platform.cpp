#include "tavo_app/services/platform.hpp"

#include <chrono>
#include <mutex>
#include <utility>

#include "tavo_platform/presence/presence.hpp"

namespace tavo_app::services {
namespace {

namespace fg = tavo_platform::foreground;

class PlatformForeground final : public ForegroundTracker {
 public:
  explicit PlatformForeground(std::shared_ptr<fg::ForegroundTracker> tracker) : tracker_(std::move(tracker)) {}
  std::optional<fg::ForegroundApp> current_app() const override { return tracker_->current_app(); }
  fg::ForegroundAvailability availability() const override { return tracker_->availability(); }
  bool no_app_in_front() const override { return tracker_->no_app_in_front(); }
  std::optional<std::string> cached_detail(const std::string& app_id) const override {
    return tracker_->cached_detail(app_id);
  }
  fg::DominantApp take_dominant() override { return tracker_->take_dominant(); }
  std::unique_ptr<fg::FrontSubscription> watch_front(fg::FrontListener listener) override {
    return tracker_->watch_front(std::move(listener));
  }
  void stop() override {
    // The tracker's stop is for its owner's thread; the shutdown is the only caller.
    std::lock_guard lock(stop_mutex_);
    tracker_->stop();
  }

 private:
  std::shared_ptr<fg::ForegroundTracker> tracker_;
  std::mutex stop_mutex_;
};

class PlatformCapture final : public ActivityCaptureHandle {
 public:
  explicit PlatformCapture(std::unique_ptr<tavo_platform::capture::ActivityCapture> capture)
      : capture_(std::move(capture)) {}
  void set_capture_titles(bool on) override { capture_->set_capture_titles(on); }
  tavo_core::Result<void, std::string> start() override { return capture_->start(); }
  void stop() override { capture_->stop(); }

 private:
  std::unique_ptr<tavo_platform::capture::ActivityCapture> capture_;
};

class PlatformPowerWatch final : public PowerWatch {
 public:
  explicit PlatformPowerWatch(tavo_platform::power::PowerMonitor monitor) : monitor_(std::move(monitor)) {}
  std::string capability_text() const override { return tavo_platform::power::debug_text(monitor_.capability()); }
  void stop() override {
    std::lock_guard lock(mutex_);
    monitor_.stop();
  }

 private:
  tavo_platform::power::PowerMonitor monitor_;
  std::mutex mutex_;
};

}  // namespace

ForegroundStatus foreground_status(const fg::ForegroundSource& tracker) {
  const auto availability = tracker.availability();
  if (std::holds_alternative<fg::Active>(availability)) return {true, {}};
  return {false, fg::debug_text(availability)};
}

std::shared_ptr<ForegroundTracker> adopt_foreground_tracker(std::shared_ptr<fg::ForegroundTracker> tracker) {
  return std::make_shared<PlatformForeground>(std::move(tracker));
}

std::shared_ptr<ForegroundTracker> start_foreground_tracker() {
  return adopt_foreground_tracker(fg::start(fg::ForegroundConfig::current()));
}

std::shared_ptr<ActivityCaptureHandle> make_activity_capture(std::shared_ptr<tavo_platform::capture::ActivityStore> store,
                                                             std::shared_ptr<fg::ForegroundSource> foreground,
                                                             std::shared_ptr<IdleBackend> idle,
                                                             std::shared_ptr<tavo_platform::WallClock> wall) {
  auto capture = std::make_unique<tavo_platform::capture::ActivityCapture>(
      std::move(store), std::move(idle), std::move(foreground), std::move(wall), std::chrono::seconds(60));
  capture->set_presence_probe(tavo_platform::presence::linux_presence(tavo_platform::presence::PresenceConfig::current()));
  return std::make_shared<PlatformCapture>(std::move(capture));
}

std::shared_ptr<PowerWatch> start_power_watch(tavo_platform::power::PowerMonitor::Subscriber subscriber,
                                              tavo_platform::power::PowerMonitor::Options options) {
  return std::make_shared<PlatformPowerWatch>(
      tavo_platform::power::PowerMonitor::start(std::move(subscriber), std::move(options)));
}

}  // namespace tavo_app::services
