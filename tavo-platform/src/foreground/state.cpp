#include "foreground/state.hpp"

#include <algorithm>
#include <utility>

#include "tavo_core/log.hpp"
#include "wall_time.hpp"

namespace tavo_platform::foreground {

void TrackerState::accumulate(Counts& counts, const tavo_core::Instant& now) {
  if (counts.last_tick) {
    const double dt = static_cast<double>(std::max<std::int64_t>(wall_time::millis_between(*counts.last_tick, now), 0)) /
                      1000.0;
    if (counts.no_app) {
      counts.no_app_seconds += dt;
    } else if (counts.current) {
      Usage& usage = counts.totals[counts.current->bundle_id];
      usage.bundle_id = counts.current->bundle_id;
      usage.name = counts.current->name;
      usage.seconds += dt;
    }
  }
  counts.last_tick = now;
}

std::optional<ForegroundApp> TrackerState::app_of(const Counts& counts, const tavo_core::Instant& now) {
  if (!counts.current) return std::nullopt;
  const tavo_core::Instant until = counts.current->left_at.value_or(now);
  return ForegroundApp{counts.current->bundle_id, counts.current->name, std::max(counts.current->since, until)};
}

void TrackerState::record_sample(const ForegroundSample& sample) {
  const tavo_core::Instant now = wall_->now();
  bool changed = false;
  std::optional<ForegroundApp> app;
  {
    std::lock_guard lock(state_mutex_);
    accumulate(counts_, now);
    if (const auto* found = std::get_if<App>(&sample)) {
      counts_.no_app = false;
      if (counts_.current && counts_.current->bundle_id == found->bundle_id) {
        changed = counts_.current->name != found->name;
        counts_.current->name = found->name;
        counts_.current->left_at.reset();
      } else {
        counts_.current = Current{found->bundle_id, found->name, now, std::nullopt};
        changed = true;
      }
    } else if (!std::holds_alternative<NoWindow>(sample)) {
      // The shell, this application or an unknown program in front: the current application
      // stays, marked with when it left the front.
      counts_.no_app = std::holds_alternative<NoApp>(sample);
      if (counts_.current && !counts_.current->left_at) counts_.current->left_at = now;
    }
    app = app_of(counts_, now);
  }
  if (changed && app) tavo_core::log::debug(kLogTarget, "foreground app changed app={}", debug_text(*app));
}

std::optional<ForegroundApp> TrackerState::current_app() const {
  const tavo_core::Instant now = wall_->now();
  std::lock_guard lock(state_mutex_);
  return app_of(counts_, now);
}

bool TrackerState::no_app_in_front() const {
  std::lock_guard lock(state_mutex_);
  return counts_.no_app;
}

DominantApp TrackerState::take_dominant() {
  const tavo_core::Instant now = wall_->now();
  std::lock_guard lock(state_mutex_);
  accumulate(counts_, now);
  const auto totals = std::exchange(counts_.totals, {});
  const double no_app_seconds = std::exchange(counts_.no_app_seconds, 0.0);
  const Usage* best = nullptr;
  for (const auto& [id, usage] : totals) {
    if (best == nullptr || usage.seconds > best->seconds ||
        (usage.seconds == best->seconds && usage.bundle_id < best->bundle_id)) {
      best = &usage;
    }
  }
  if ((best == nullptr || best->seconds <= 0.0) && !(no_app_seconds > 0.0)) return Nothing{};
  if (best != nullptr && best->seconds >= no_app_seconds) return App{best->bundle_id, best->name};
  return NoApp{};
}

ForegroundAvailability TrackerState::availability() const {
  std::lock_guard lock(availability_mutex_);
  return availability_;
}

void TrackerState::set_availability(ForegroundAvailability availability) {
  std::lock_guard lock(availability_mutex_);
  availability_ = std::move(availability);
}

void TrackerState::open_front_watch() {
  std::lock_guard lock(listeners_mutex_);
  if (watch_ == Watch::not_open) watch_ = Watch::open;
}

std::optional<std::uint64_t> TrackerState::add_front_listener(FrontListener listener) {
  std::lock_guard lock(listeners_mutex_);
  if (watch_ != Watch::open || !listener) return std::nullopt;
  const std::uint64_t id = next_listener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void TrackerState::remove_front_listener(std::uint64_t id) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.erase(id);
}

void TrackerState::notify_front(FrontChange change) {
  std::lock_guard lock(listeners_mutex_);
  if (watch_ == Watch::ended) return;
  for (const auto& [id, listener] : listeners_) listener(change);
  if (change == FrontChange::ended) {
    // Nothing more follows: what the listeners hold is let go now.
    watch_ = Watch::ended;
    listeners_.clear();
  }
}

}  // namespace tavo_platform::foreground
