#pragma once
// The panel's show and hide state machine: one plain record, one event at a time with the
// current time, an ordered list of effects back. It reads no clock and touches no window, so
// every rule of the tray popover (a click that closes what it opened, a release right after a
// blur hide, holds that keep the panel open) is decided here and nowhere else.
//
// Threads: plain functions over a value; the one PanelState of the application is kept by the
// panel dispatch under its lock (panel_dispatch.hpp), which is the only caller in production.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/surface/panel_events.hpp"
#include "tavo_app/settings/enums.hpp"

namespace tavo_app::surface::panel {

// Milliseconds on the surface clock (monotonic, since the surfaces were built).
using Millis = std::uint64_t;

// A click on the tray icon that ends less than this after a blur hide does not reopen the panel.
inline constexpr Millis kReleaseAfterBlurHideMs = 400;
// A toggle this soon after the panel lost the focus hides it: the focus went to whatever sent
// the toggle.
inline constexpr Millis kToggleAfterFocusLossMs = 300;
// The wait between a focus loss and the check whether it hides the panel.
inline constexpr Millis kBlurCheckDelayMs = 100;

// The effects, one type each; `PanelEffect` holds one of them.
namespace effect {
// Create, place and show the panel window for a new opening.
struct Show {
  std::uint64_t open_id;
  ipc::PanelOpenReason reason;
  bool operator==(const Show&) const = default;
};
// Bring the shown panel to the front with the focus.
struct Focus { bool operator==(const Focus&) const = default; };
// Hide the panel window; `open_id` is the opening that ends.
struct Hide {
  std::uint64_t open_id;
  ipc::PanelHideReason reason;
  bool operator==(const Hide&) const = default;
};
// Check after a delay whether the focus loss hides the panel.
struct ScheduleBlurCheck {
  std::uint64_t generation;
  bool operator==(const ScheduleBlurCheck&) const = default;
};
// Tell the application whether the panel page is visible; follows every Show and Hide.
struct SetViewVisible {
  bool visible;
  bool operator==(const SetViewVisible&) const = default;
};
}  // namespace effect

using PanelEffect = std::variant<effect::Show, effect::Focus, effect::Hide, effect::ScheduleBlurCheck, effect::SetViewVisible>;
using PanelEffects = std::vector<PanelEffect>;

// The effective panel mode of the setting: "window", or "auto" without a tray, is an ordinary
// window; "popover", or "auto" with a tray, hides when it loses the focus.
ipc::PanelMode effective_panel_mode(settings::PanelModeSetting setting, bool has_tray);

struct PanelState {
  std::optional<Millis> blur_hidden_at;      // the last hide by a blur check; only ever overwritten
  std::optional<Millis> touched_at;          // the last Touch
  std::optional<std::uint64_t> pending_blur_check;  // the generation of the blur check that still counts
  std::optional<Millis> focus_lost_at;       // when the shown panel last lost the focus
  std::uint64_t open_id = 0;                 // the current or last opening; one more for every show
  std::uint64_t blur_generation = 0;         // one more for every scheduled blur check
  std::int32_t modal_depth = 0;              // modal dialogs open over the panel; never below 0
  bool visible = false;
  bool focused = false;
  bool focused_since_shown = false;          // the panel has had the focus since it was last shown
  bool ime_hold = false;                     // an input-method composition holds the panel open
  bool drag_hold = false;                    // a drag holds the panel open
  bool visible_at_press = false;             // `visible` when the last TrayDown or MiniDown came
  bool double_click_seen = false;            // a TrayDouble came since the last release
  bool window_mode = false;                  // an ordinary window rather than a popover

  bool operator==(const PanelState&) const = default;

  // A fresh state for the effective mode.
  static PanelState initial(ipc::PanelMode mode);

  // Applies one event at `now` and returns the effects to carry out, in order.
  static PanelEffects apply(PanelState& state, const PanelEvent& event, Millis now);
  // A new opening unless the panel is shown already (then only Focus).
  static void show(PanelState& state, ipc::PanelOpenReason reason, PanelEffects& effects);
  // Ends the current opening; nothing when the panel is hidden.
  static void hide(PanelState& state, ipc::PanelHideReason reason, PanelEffects& effects);
  // The release that ends a press on the tray icon or the mini timer (one gesture even when the
  // press was on the other one).
  static void pointer_up(PanelState& state, ipc::PanelOpenReason reason, Millis now, PanelEffects& effects);

  // Nothing holds the panel open against a focus loss.
  bool is_free() const;
};

// The log forms: `Toggle(Hotkey)`, `BlurCheck { generation: 2, own_window_focused: false }`,
// `Show { open_id: 1, reason: Tray }`, `[Hide { open_id: 1, reason: Esc }, SetViewVisible(false)]`.
std::string diagnostic(const PanelEvent& event);
std::string diagnostic(const PanelEffect& effect);
std::string diagnostic(const PanelEffects& effects);

}  // namespace tavo_app::surface::panel
