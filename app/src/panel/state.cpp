#include "tavo_app/panel/state.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "tavo_app/ipc/diagnostic.hpp"
#include "tavo_core/overloaded.hpp"

namespace tavo_app::surface::panel {
namespace {

using tavo_core::Overloaded;

// A time stored after `now` (a clock read out of order between threads) counts as no time.
Millis since(Millis now, Millis then) { return now > then ? now - then : 0; }

bool within(const std::optional<Millis>& then, Millis now, Millis limit) {
  return then && since(now, *then) < limit;
}

// Something now holds the panel open: a blur check already in flight must not hide it.
void drop_pending_check_if_held(PanelState& state) {
  if (state.modal_depth > 0 || state.ime_hold || state.drag_hold) state.pending_blur_check.reset();
}

// The count of open dialogs never drops below 0 (a close without its open) and never wraps.
std::int32_t add_depth(std::int32_t depth, std::int32_t delta) {
  const std::int64_t n = std::int64_t{depth} + delta;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 0, std::numeric_limits<std::int32_t>::max()));
}

std::string flag(bool value) { return value ? "true" : "false"; }

}  // namespace

ipc::PanelMode effective_panel_mode(settings::PanelModeSetting setting, bool has_tray) {
  switch (setting) {
    case settings::PanelModeSetting::window: return ipc::PanelMode::window;
    case settings::PanelModeSetting::popover: return ipc::PanelMode::popover;
    case settings::PanelModeSetting::automatic: break;
  }
  return has_tray ? ipc::PanelMode::popover : ipc::PanelMode::window;
}

PanelState PanelState::initial(ipc::PanelMode mode) {
  PanelState state;
  state.window_mode = mode == ipc::PanelMode::window;
  return state;
}

bool PanelState::is_free() const { return !window_mode && modal_depth <= 0 && !ime_hold && !drag_hold; }

void PanelState::show(PanelState& state, ipc::PanelOpenReason reason, PanelEffects& effects) {
  if (state.visible) {
    effects.emplace_back(effect::Focus{});
    return;
  }
  state.visible = true;
  state.focused = false;
  state.focused_since_shown = false;
  state.pending_blur_check.reset();
  ++state.open_id;
  effects.emplace_back(effect::Show{state.open_id, reason});
  effects.emplace_back(effect::SetViewVisible{true});
}

void PanelState::hide(PanelState& state, ipc::PanelHideReason reason, PanelEffects& effects) {
  if (!state.visible) return;
  state.pending_blur_check.reset();
  state.focus_lost_at.reset();
  state.visible = false;
  state.focused = false;
  state.focused_since_shown = false;
  state.ime_hold = false;
  state.drag_hold = false;
  effects.emplace_back(effect::Hide{state.open_id, reason});
  effects.emplace_back(effect::SetViewVisible{false});
}

void PanelState::pointer_up(PanelState& state, ipc::PanelOpenReason reason, Millis now, PanelEffects& effects) {
  const bool was_visible = std::exchange(state.visible_at_press, false);
  // The release that ends a double click neither shows nor hides: the double click did.
  if (std::exchange(state.double_click_seen, false)) return;
  if (was_visible) {
    // A blur check that hid the panel during the press already closed it.
    hide(state, ipc::PanelHideReason::toggle, effects);
    return;
  }
  // The press itself took the focus and the blur check hid the panel before the release.
  if (within(state.blur_hidden_at, now, kReleaseAfterBlurHideMs)) return;
  if (state.visible) {
    hide(state, ipc::PanelHideReason::toggle, effects);
  } else {
    show(state, reason, effects);
  }
}

PanelEffects PanelState::apply(PanelState& state, const PanelEvent& event, Millis now) {
  PanelEffects effects;
  std::visit(
      Overloaded{
          [&](const event::TrayDown&) { state.visible_at_press = state.visible; },
          [&](const event::MiniDown&) { state.visible_at_press = state.visible; },
          [&](const event::TrayUp&) { pointer_up(state, ipc::PanelOpenReason::tray, now, effects); },
          [&](const event::MiniUp&) { pointer_up(state, ipc::PanelOpenReason::mini_timer, now, effects); },
          [&](const event::TrayDouble&) {
            state.double_click_seen = true;
            if (!state.visible) {
              show(state, ipc::PanelOpenReason::tray_double, effects);
            } else if (!state.focused) {
              effects.emplace_back(effect::Focus{});
            }
          },
          [&](const event::Ensure& e) {
            if (!state.visible) {
              show(state, e.reason, effects);
            } else if (!state.focused) {
              effects.emplace_back(effect::Focus{});
            }
          },
          [&](const event::Toggle& e) {
            if (!state.visible) {
              show(state, e.reason, effects);
            } else if (state.focused || within(state.focus_lost_at, now, kToggleAfterFocusLossMs)) {
              // Just lost the focus: to the shortcut or the menu that sent this toggle.
              hide(state, ipc::PanelHideReason::toggle, effects);
            } else {
              effects.emplace_back(effect::Focus{});
            }
          },
          [&](const event::Esc&) { hide(state, ipc::PanelHideReason::esc, effects); },
          [&](const event::TimerStarted&) { hide(state, ipc::PanelHideReason::timer_started, effects); },
          [&](const event::Hide& e) { hide(state, e.reason, effects); },
          [&](const event::Focus& e) {
            if (e.focused) {
              if (!state.visible) return;
              state.focused = true;
              state.focused_since_shown = true;
              state.focus_lost_at.reset();
              state.pending_blur_check.reset();
              return;
            }
            const bool was_focused = std::exchange(state.focused, false);
            if (!was_focused) return;
            state.focus_lost_at = now;
            if (!state.visible || !state.focused_since_shown || !state.is_free()) return;
            ++state.blur_generation;
            state.pending_blur_check = state.blur_generation;
            effects.emplace_back(effect::ScheduleBlurCheck{state.blur_generation});
          },
          [&](const event::BlurCheck& e) {
            // A check whose generation was replaced or cleared meanwhile is stale.
            if (state.pending_blur_check != e.generation) return;
            state.pending_blur_check.reset();
            if (!state.visible || state.focused || !state.focused_since_shown || e.own_window_focused ||
                !state.is_free()) {
              return;
            }
            hide(state, ipc::PanelHideReason::blur, effects);
            state.blur_hidden_at = now;
          },
          [&](const event::Modal& e) {
            state.modal_depth = add_depth(state.modal_depth, e.delta);
            drop_pending_check_if_held(state);
          },
          [&](const event::Hold& e) {
            (e.reason == ipc::PanelHoldReason::ime ? state.ime_hold : state.drag_hold) = e.active;
            drop_pending_check_if_held(state);
          },
          [&](const event::Touch&) { state.touched_at = now; },
          [&](const event::SetPolicy& e) {
            state.window_mode = e.mode == ipc::PanelMode::window;
            if (state.window_mode) state.pending_blur_check.reset();
          },
      },
      event);
  return effects;
}

std::string diagnostic(const PanelEvent& event) {
  return std::visit(
      Overloaded{
          [](const event::TrayDown&) { return std::string("TrayDown"); },
          [](const event::TrayUp&) { return std::string("TrayUp"); },
          [](const event::TrayDouble&) { return std::string("TrayDouble"); },
          [](const event::MiniDown&) { return std::string("MiniDown"); },
          [](const event::MiniUp&) { return std::string("MiniUp"); },
          [](const event::Toggle& e) { return diagnostic_tuple("Toggle", tavo_app::diagnostic(e.reason)); },
          [](const event::Ensure& e) { return diagnostic_tuple("Ensure", tavo_app::diagnostic(e.reason)); },
          [](const event::Esc&) { return std::string("Esc"); },
          [](const event::Focus& e) { return diagnostic_tuple("Focus", flag(e.focused)); },
          [](const event::BlurCheck& e) {
            return diagnostic_record("BlurCheck", {{"generation", std::to_string(e.generation)},
                                                   {"own_window_focused", flag(e.own_window_focused)}});
          },
          [](const event::TimerStarted&) { return std::string("TimerStarted"); },
          [](const event::Modal& e) { return diagnostic_tuple("Modal", std::to_string(e.delta)); },
          [](const event::Hold& e) {
            return diagnostic_tuple("Hold", std::string(tavo_app::diagnostic(e.reason)) + ", " + flag(e.active));
          },
          [](const event::Hide& e) { return diagnostic_tuple("Hide", tavo_app::diagnostic(e.reason)); },
          [](const event::Touch&) { return std::string("Touch"); },
          [](const event::SetPolicy& e) { return diagnostic_tuple("SetPolicy", tavo_app::diagnostic(e.mode)); },
      },
      event);
}

std::string diagnostic(const PanelEffect& effect) {
  return std::visit(
      Overloaded{
          [](const effect::Show& e) {
            return diagnostic_record("Show", {{"open_id", std::to_string(e.open_id)},
                                              {"reason", std::string(tavo_app::diagnostic(e.reason))}});
          },
          [](const effect::Focus&) { return std::string("Focus"); },
          [](const effect::Hide& e) {
            return diagnostic_record("Hide", {{"open_id", std::to_string(e.open_id)},
                                              {"reason", std::string(tavo_app::diagnostic(e.reason))}});
          },
          [](const effect::ScheduleBlurCheck& e) {
            return diagnostic_record("ScheduleBlurCheck", {{"generation", std::to_string(e.generation)}});
          },
          [](const effect::SetViewVisible& e) { return diagnostic_tuple("SetViewVisible", flag(e.visible)); },
      },
      effect);
}

std::string diagnostic(const PanelEffects& effects) {
  std::vector<std::string> items;
  items.reserve(effects.size());
  for (const auto& e : effects) items.push_back(diagnostic(e));
  return diagnostic_list(items);
}

}  // namespace tavo_app::surface::panel
