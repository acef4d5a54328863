#include "tavo_app/startup/host_callbacks.hpp"

#include "tavo_app/services/probes.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/windows_part.hpp"

namespace tavo_app::host {

AppEventSink::AppEventSink(std::weak_ptr<state::AppState> state, LinkHandler handle_link)
    : state_(std::move(state)), handle_link_(std::move(handle_link)) {}

void AppEventSink::panel_visibility_changed(bool visible) const {
  auto state = state_.lock();
  if (!state) return;
  {
    auto inner = state->lock_windows();
    inner->panel_visible = visible;
    if (!visible) inner->onboarding_setup_shown = false;
  }
  state->request_snapshot(false);
}

std::optional<ipc::ForegroundApp> AppEventSink::current_foreground_app() const {
  auto state = state_.lock();
  if (!state) return std::nullopt;
  std::optional<services::ForegroundApp> seen;
  const auto& tracker = state->services().foreground;
  // An unavailable tracker's notice is not this caller's to report.
  if (tracker && services::foreground_status(*tracker).available) {
    if (auto app = tracker->current_app()) {
      seen = services::ForegroundApp{app->bundle_id, std::nullopt, app->seen_at,
                                     app->name.empty() ? std::nullopt : std::optional<std::string>(app->name)};
    }
  }
  state->lock_windows()->foreground_app = seen;
  if (!seen) return std::nullopt;
  return ipc::ForegroundApp{seen->identifier, seen->name.value_or(seen->identifier), seen->since};
}

void AppEventSink::open_link(const std::string& link) const {
  auto state = state_.lock();
  if (!state || !handle_link_) return;
  handle_link_(state, link);
}

void AppEventSink::request_snapshot() const {
  if (auto state = state_.lock()) state->request_snapshot(false);
}

}  // namespace tavo_app::host
