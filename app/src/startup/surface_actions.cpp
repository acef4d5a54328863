#include "tavo_app/startup/surface_actions.hpp"

#include "tavo_app/commands/app.hpp"
#include "tavo_app/commands/nudge.hpp"
#include "tavo_app/commands/timers.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/main/main.hpp"
#include "tavo_app/main/open_main.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::surface {

void spawn_action(runtime::Runtime& runtime, std::string label, std::function<ActionOutcome()> action) {
  runtime.spawn_blocking_then(std::move(action), [label = std::move(label)](runtime::JoinResult<ActionOutcome> done) {
    if (!done) {
      tavo_core::log::warn(kActionsLogTarget, "{}: {}", label, done.error().message());
    } else if (!*done) {
      tavo_core::log::warn(kActionsLogTarget, "{}: {}", label, done->error());
    }
  });
}

SurfaceActions::SurfaceActions(std::shared_ptr<shell::ShellControl> app, std::shared_ptr<runtime::Runtime> runtime)
    : app_(std::move(app)), runtime_(std::move(runtime)) {}

void SurfaceActions::spawn_with_state(std::string label, StateBody body) const {
  spawn_action(*runtime_, std::move(label), [app = app_, body = std::move(body)]() -> ActionOutcome {
    auto state = app ? app->registered_state() : nullptr;
    if (!state) return tavo_core::err(std::string("Tavo is starting"));
    return body(*state);
  });
}

void SurfaceActions::stop_timer(std::string entry_id) const {
  spawn_with_state("stop_timer", [entry_id = std::move(entry_id)](const state::AppState& state) {
    return commands::timers::stop_timer(state, entry_id);
  });
}

void SurfaceActions::stop_all_timers() const {
  spawn_with_state("stop_all_timers",
                   [](const state::AppState& state) { return commands::timers::stop_all_timers(state); });
}

void SurfaceActions::start_timer(ipc::StartTimerRequest request) const {
  spawn_with_state("start_timer", [request = std::move(request)](const state::AppState& state) -> ActionOutcome {
    TAVO_TRY(commands::timers::start_timer(state, request));
    return {};
  });
}

void SurfaceActions::nudge_act(std::shared_ptr<orchestrator::nudge::NudgeActionHandler> handler, std::string nudge_id,
                               orchestrator::nudge::NudgeAction action) const {
  spawn_with_state("nudge_act", [handler = std::move(handler), nudge_id = std::move(nudge_id),
                                 action](const state::AppState& state) -> ActionOutcome {
    if (!handler) return tavo_core::err(std::string("no nudge handler"));
    return commands::nudge::nudge_act(state, *handler, nudge_id, action);
  });
}

void SurfaceActions::open_settings_window() const {
  spawn_action(*runtime_, "open_settings_window", [app = app_]() -> ActionOutcome {
    return open_main_route(*app, main::settings_window_route(std::nullopt, std::nullopt));
  });
}

void SurfaceActions::open_reports_window() const {
  spawn_action(*runtime_, "open_reports_window",
               [app = app_]() -> ActionOutcome { return open_main_route(*app, main::reports_route()); });
}

void SurfaceActions::quit_app() const {
  spawn_action(*runtime_, "quit_app", [app = app_]() -> ActionOutcome {
    commands::app::quit_app(app);
    return {};
  });
}

}  // namespace tavo_app::surface
