#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "foreground/state.hpp"
#include "foreground/x11_watch.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"
#include "tavo_platform/foreground/foreground.hpp"

namespace tavo_platform::foreground {
namespace {

std::optional<std::string> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string option_text(const std::optional<std::string>& text) {
  return text ? fmt::format("Some({:?})", *text) : std::string("None");
}

// Removes its listener when it goes; a tracker gone before it leaves nothing to remove.
class TrackerSubscription final : public FrontSubscription {
 public:
  TrackerSubscription(std::weak_ptr<TrackerState> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
  ~TrackerSubscription() override {
    if (auto state = state_.lock()) state->remove_front_listener(id_);
  }
  TrackerSubscription(const TrackerSubscription&) = delete;
  TrackerSubscription& operator=(const TrackerSubscription&) = delete;

 private:
  std::weak_ptr<TrackerState> state_;
  std::uint64_t id_;
};

}  // namespace

struct ForegroundTracker::Backend {
  std::mutex mutex;
  std::optional<MessageLoopThread> thread;
};

std::string_view debug_name(ForegroundBackendKind kind) {
  switch (kind) {
    case ForegroundBackendKind::WinEventHook: return "WinEventHook";
    case ForegroundBackendKind::X11ActiveWindow: return "X11ActiveWindow";
    case ForegroundBackendKind::NsWorkspace: return "NsWorkspace";
    case ForegroundBackendKind::Manual: return "Manual";
  }
  return "Manual";
}

std::string_view debug_name(UnavailableReason reason) {
  switch (reason) {
    case UnavailableReason::Wayland: return "Wayland";
    case UnavailableReason::NoDisplay: return "NoDisplay";
    case UnavailableReason::BackendFailed: return "BackendFailed";
    case UnavailableReason::NoActiveWindowSupport: return "NoActiveWindowSupport";
    case UnavailableReason::Stopped: return "Stopped";
    case UnavailableReason::UnsupportedOs: return "UnsupportedOs";
  }
  return "BackendFailed";
}

std::string debug_text(const ForegroundAvailability& availability) {
  if (const auto* active = std::get_if<Active>(&availability)) {
    return fmt::format("Active {{ backend: {} }}", debug_name(active->backend));
  }
  const auto& unavailable = std::get<Unavailable>(availability);
  return fmt::format("Unavailable {{ reason: {}, detail: {} }}", debug_name(unavailable.reason),
                     option_text(unavailable.detail));
}

std::string debug_text(const ForegroundApp& app) {
  return fmt::format("ForegroundApp {{ bundle_id: {:?}, name: {:?}, seen_at: {} }}", app.bundle_id, app.name,
                     tavo_core::format_rfc3339_utc(app.seen_at));
}

ForegroundConfig ForegroundConfig::current() {
  return {static_cast<std::uint32_t>(::getpid()), system_wall_clock(), non_empty_env("DISPLAY"),
          non_empty_env("XDG_SESSION_TYPE")};
}

ForegroundTracker::ForegroundTracker(std::shared_ptr<TrackerState> state)
    : state_(std::move(state)), backend_(std::make_unique<Backend>()) {}
ForegroundTracker::~ForegroundTracker() { stop(); }

std::optional<ForegroundApp> ForegroundTracker::current_app() const { return state_->current_app(); }
ForegroundAvailability ForegroundTracker::availability() const { return state_->availability(); }
bool ForegroundTracker::no_app_in_front() const { return state_->no_app_in_front(); }
std::optional<std::string> ForegroundTracker::cached_detail(const std::string&) const { return std::nullopt; }
DominantApp ForegroundTracker::take_dominant() { return state_->take_dominant(); }

std::unique_ptr<FrontSubscription> ForegroundTracker::watch_front(FrontListener listener) {
  const auto id = state_->add_front_listener(std::move(listener));
  if (!id) return nullptr;
  return std::make_unique<TrackerSubscription>(state_, *id);
}

void ForegroundTracker::stop() {
  std::optional<MessageLoopThread> thread;
  {
    std::lock_guard lock(backend_->mutex);
    thread = std::exchange(backend_->thread, std::nullopt);
  }
  if (!thread) return;
  thread->stop();
  state_->set_availability(Unavailable{UnavailableReason::Stopped, std::nullopt});
  state_->notify_front(FrontChange::ended);
}

std::shared_ptr<ForegroundTracker> start(ForegroundConfig config) {
  auto state = std::make_shared<TrackerState>(config.wall ? config.wall : system_wall_clock());
  auto tracker = std::make_shared<ForegroundTracker>(state);
  if (config.session_type == "wayland") {
    // The X server of a Wayland session (XWayland) sees only its own clients' windows.
    state->set_availability(Unavailable{UnavailableReason::Wayland, "the session runs on Wayland"});
  } else if (!config.display) {
    state->set_availability(Unavailable{UnavailableReason::NoDisplay, std::nullopt});
  } else {
    auto thread = x11_watch::start(state, config.own_pid, *config.display);
    if (thread) {
      tracker->backend_->thread.emplace(std::move(thread).value());
      state->set_availability(Active{ForegroundBackendKind::X11ActiveWindow});
    } else {
      state->set_availability(Unavailable{thread.error().reason, display_text(thread.error().error)});
    }
  }
  const auto availability = state->availability();
  if (const auto* unavailable = std::get_if<Unavailable>(&availability)) {
    tavo_core::log::info(kLogTarget, "foreground tracking unavailable reason={} detail={}", debug_name(unavailable->reason),
                         option_text(unavailable->detail));
  }
  return tracker;
}

}  // namespace tavo_platform::foreground
