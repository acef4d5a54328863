#pragma once
// The events the panel's state machine takes, as the tray, the mini timer, the panel window and
// the application send them through the surface. Plain values.

#include <cstdint>
#include <variant>

#include "tavo_app/ipc/enums.hpp"

namespace tavo_app::surface::panel {

// The events, one type each; `PanelEvent` holds one of them.
namespace event {
struct TrayDown { bool operator==(const TrayDown&) const = default; };    // left button down on the tray icon
struct TrayUp { bool operator==(const TrayUp&) const = default; };        // left button up on the tray icon
struct TrayDouble { bool operator==(const TrayDouble&) const = default; };  // double click on the tray icon
struct MiniDown { bool operator==(const MiniDown&) const = default; };    // pointer down on the mini timer
struct MiniUp { bool operator==(const MiniUp&) const = default; };        // pointer up on the mini timer
struct Toggle {
  ipc::PanelOpenReason reason;
  bool operator==(const Toggle&) const = default;
};
// Make sure the panel is shown and focused.
struct Ensure {
  ipc::PanelOpenReason reason;
  bool operator==(const Ensure&) const = default;
};
struct Esc { bool operator==(const Esc&) const = default; };  // Escape at the root of the panel page
// The panel window gained (true) or lost (false) the focus.
struct Focus {
  bool focused;
  bool operator==(const Focus&) const = default;
};
// The outcome of a scheduled blur check.
struct BlurCheck {
  std::uint64_t generation;
  bool own_window_focused;  // another window of the application has the focus
  bool operator==(const BlurCheck&) const = default;
};
struct TimerStarted { bool operator==(const TimerStarted&) const = default; };
// A modal dialog over the panel opened (+1) or closed (-1).
struct Modal {
  std::int32_t delta;
  bool operator==(const Modal&) const = default;
};
struct Hold {
  ipc::PanelHoldReason reason;
  bool active;
  bool operator==(const Hold&) const = default;
};
struct Hide {
  ipc::PanelHideReason reason;
  bool operator==(const Hide&) const = default;
};
struct Touch { bool operator==(const Touch&) const = default; };  // the user works in the panel page
// The effective panel mode changed.
struct SetPolicy {
  ipc::PanelMode mode;
  bool operator==(const SetPolicy&) const = default;
};
}  // namespace event

using PanelEvent = std::variant<event::TrayDown, event::TrayUp, event::TrayDouble, event::MiniDown, event::MiniUp,
                                event::Toggle, event::Ensure, event::Esc, event::Focus, event::BlurCheck,
                                event::TimerStarted, event::Modal, event::Hold, event::Hide, event::Touch,
                                event::SetPolicy>;

}  // namespace tavo_app::surface::panel
