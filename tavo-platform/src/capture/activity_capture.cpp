#include "tavo_platform/capture/activity_capture.hpp"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <utility>

#include "tavo_core/log.hpp"
#include "stop_channel.hpp"
#include "tavo_core/named_thread.hpp"

namespace tavo_platform::capture {
namespace {

using threads::StopChannel;

constexpr std::string_view kTarget = "tavo_platform::capture";
constexpr std::int64_t kKeepSeconds = 2'592'000;  // 30 days

}  // namespace

struct ActivityCapture::Shared {
  std::chrono::nanoseconds interval;
  std::shared_ptr<ActivityStore> store;
  std::shared_ptr<idle::IdleBackend> idle;
  std::shared_ptr<foreground::ForegroundSource> foreground;
  std::shared_ptr<WallClock> wall;
  mutable std::mutex probe_mutex;
  std::shared_ptr<presence::PresenceProbe> probe = presence::absent_probe();
  std::atomic<bool> titles{false};

  void capture_once() const {
    std::shared_ptr<presence::PresenceProbe> current_probe;
    {
      std::lock_guard lock(probe_mutex);
      current_probe = probe;
    }
    const std::optional<double> idle_seconds = idle->idle_seconds();
    const double interval_seconds = std::chrono::duration<double>(interval).count();
    const bool active = (idle_seconds && *idle_seconds < interval_seconds) || current_probe->microphone_in_use();
    // Asked also for an inactive minute, so that its time is discarded.
    const foreground::DominantApp dominant = foreground->take_dominant();
    if (!active) return;

    ActivitySample sample;
    sample.timestamp = wall->now();
    if (const auto* app = std::get_if<foreground::App>(&dominant)) {
      sample.app_bundle_id = app->bundle_id;
      sample.app_name = app->name;
    } else if (std::holds_alternative<foreground::Nothing>(dominant) && !foreground->no_app_in_front()) {
      // No time counted, typically right after a restart: the application in front now.
      if (const auto current = foreground->current_app()) {
        sample.app_bundle_id = current->bundle_id;
        sample.app_name = current->name;
      }
    }
    if (titles.load()) sample.window_title = current_probe->window_title(static_cast<std::uint32_t>(::getpid()));
    if (auto stored = store->insert(sample); !stored) {
      tavo_core::log::error(kTarget, "ActivitySample save failed: {}", stored.error());
    }
  }
};

struct ActivityCapture::Worker {
  std::shared_ptr<StopChannel> channel;
  tavo_core::NamedThread thread;
};

ActivityCapture::ActivityCapture(std::shared_ptr<ActivityStore> store, std::shared_ptr<idle::IdleBackend> idle,
                                 std::shared_ptr<foreground::ForegroundSource> foreground,
                                 std::shared_ptr<WallClock> wall, std::chrono::nanoseconds interval)
    : shared_(std::make_shared<Shared>()) {
  shared_->interval = interval;
  shared_->store = std::move(store);
  shared_->idle = std::move(idle);
  shared_->foreground = std::move(foreground);
  shared_->wall = std::move(wall);
}

ActivityCapture::~ActivityCapture() { stop(); }

void ActivityCapture::set_presence_probe(std::shared_ptr<presence::PresenceProbe> probe) {
  if (!probe) probe = presence::absent_probe();
  std::shared_ptr<presence::PresenceProbe> old;
  std::lock_guard lock(shared_->probe_mutex);
  old = std::exchange(shared_->probe, std::move(probe));
}

void ActivityCapture::set_capture_titles(bool on) { shared_->titles.store(on); }

void ActivityCapture::capture_once() const { shared_->capture_once(); }

tavo_core::Result<void, std::string> ActivityCapture::start() {
  stop();
  const tavo_core::Instant now = shared_->wall->now();
  const tavo_core::Instant cutoff = now.plus_seconds(-kKeepSeconds).value_or(now);
  if (auto pruned = shared_->store->prune(cutoff); !pruned) {
    tavo_core::log::error(kTarget, "ActivitySample prune failed: {}", pruned.error());
  }
  shared_->capture_once();

  auto channel = std::make_shared<StopChannel>();
  auto thread = tavo_core::NamedThread::start("tavo-activity-capture", [channel, shared = shared_] {
    while (!channel->wait_closed(shared->interval)) shared->capture_once();
  });
  if (!thread) return tavo_core::err(std::move(thread).error());
  auto worker = std::make_unique<Worker>(Worker{channel, std::move(thread).value()});
  std::unique_ptr<Worker> replaced;
  {
    std::lock_guard lock(worker_mutex_);
    replaced = std::exchange(worker_, std::move(worker));
  }
  if (replaced) {
    replaced->channel->close();
    replaced->thread.join();
  }
  return tavo_core::ok;
}

void ActivityCapture::stop() {
  std::unique_ptr<Worker> worker;
  {
    std::lock_guard lock(worker_mutex_);
    worker = std::exchange(worker_, nullptr);
  }
  if (!worker) return;
  worker->channel->close();
  worker->thread.join();
}

}  // namespace tavo_platform::capture
