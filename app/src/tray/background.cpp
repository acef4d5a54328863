#include "tavo_app/tray/background.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/snapshot/builder.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/surface/surface.hpp"
#include "tavo_app/tray/tray.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/app.hpp"

namespace tavo_app::surface {

namespace {

constexpr std::string_view kOnboardingLogTarget = "tavo_app::surface";
constexpr std::string_view kMainWindow = "main";

}  // namespace

namespace tray {

tavo_core::Instant next_wall_minute(tavo_core::Instant now) {
  const std::int64_t seconds = now.unix_seconds();
  const std::int64_t floor = seconds - ((seconds % 60) + 60) % 60;
  return tavo_core::Instant::from_unix(floor + 60).value_or(now);
}

}  // namespace tray

void TickChannel::send() {
  {
    std::lock_guard lock(mutex_);
    ++pending_;
  }
  changed_.notify_all();
}

void TickChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

TickChannel::Wake TickChannel::wait_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(mutex_);
  const auto ready = [this] { return pending_ > 0 || closed_; };
  if (deadline) {
    if (!changed_.wait_until(lock, *deadline, ready)) return Wake::timeout;
  } else {
    changed_.wait(lock, ready);
  }
  // Messages sent before the end still count; the end wins once none is left.
  if (pending_ > 0) {
    --pending_;
    return Wake::message;
  }
  return Wake::closed;
}

void tray_tick_loop(TrayTickParts parts, std::shared_ptr<TickChannel> channel) {
  for (;;) {
    const tavo_core::Instant now = parts.now();
    const tavo_core::Instant next =
        tray::next_minute_tick(parts.open_part_starts(), now, tray::next_wall_minute(now));
    const std::int64_t wait_ms = std::max<std::int64_t>(next.unix_millis() - now.unix_millis(), 0);
    const auto deadline = parts.monotonic() + std::chrono::milliseconds(wait_ms) + kTickMargin;
    switch (channel->wait_until(deadline)) {
      case TickChannel::Wake::timeout:
        for (const auto& step : parts.refresh) step();
        break;
      case TickChannel::Wake::message:
        break;
      case TickChannel::Wake::closed:
        return;
    }
  }
}

void run_deferred(const RunAfter& later, std::chrono::milliseconds delay, std::function<bool()> still_wanted,
                  std::function<void()> act) {
  if (!later) return;
  later(delay, [still_wanted = std::move(still_wanted), act = std::move(act)] {
    if (still_wanted && !still_wanted()) return;
    act();
  });
}

void open_onboarding_panel_later(std::weak_ptr<shell::ShellControl> weak) {
  auto shell = weak.lock();
  auto state = shell ? shell->registered_state() : nullptr;
  if (!state) return;
  const auto snapshot = state->host().snapshots->build_snapshot(*state, state->snapshot_seq(), state->data_revision());
  const auto onboarding = snapshot.find("onboarding");
  if (onboarding == snapshot.end() || !onboarding->is_object()) return;
  const auto completed = onboarding->find("completed");
  if (completed == onboarding->end() || !completed->is_boolean() || completed->get<bool>()) return;
  // Whether the main window shows is the main thread's to tell; a loop that ended opens nothing.
  (void)shell->post_to_main([weak](tavo_shell::App& app) { open_onboarding_panel(app, weak); });
}

void open_onboarding_panel(tavo_shell::App& app, const std::weak_ptr<shell::ShellControl>& weak) {
  auto shell = weak.lock();
  if (!shell) return;
  // At a first start the main window opens with the same welcome over the whole display: the
  // panel would cover its buttons and show the welcome a second time.
  if (app.is_visible(kMainWindow).value_or(false)) {
    tavo_core::log::info(kOnboardingLogTarget, "onboarding: the main window shows the welcome; the panel stays closed");
    return;
  }
  auto surface = shell->surface();
  if (!surface) return;
  PanelEvent ensure;
  ensure.kind = PanelEvent::Kind::Ensure;
  ensure.reason = ShowReason::Onboarding;
  surface->dispatch_panel(ensure);
}

}  // namespace tavo_app::surface
