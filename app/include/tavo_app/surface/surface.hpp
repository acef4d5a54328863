#pragma once
// What the orchestration asks of the window surfaces: events for the panel's state machine.
// The windows implement it once they are set up; tests use a recording fake.

#include <cstdint>

namespace tavo_app::surface {

// Why the panel is to be shown, in this order.
enum class ShowReason : std::uint8_t { Other, Tray, Hotkey, Menu, Relaunch, DeepLink, Onboarding, Nudge, Cli, MiniTimer };

struct PanelEvent {
  enum class Kind : std::uint8_t {
    TimerStarted,  // a timer was started
    Modal,         // `amount` added to the count of open modal dialogs
    Ensure,        // show the panel for `reason` unless it is shown
    Toggle,        // show the panel for `reason`, or hide it when it is shown
    HideForQuit,   // hide the panel because the application quits
  };
  Kind kind = Kind::TimerStarted;
  std::int32_t amount = 0;
  ShowReason reason = ShowReason::Other;
};

class Surface {
 public:
  virtual ~Surface() = default;
  // Applies the event to the panel state machine at the current time and carries out its effects.
  virtual void dispatch_panel(const PanelEvent& event) = 0;
};

}  // namespace tavo_app::surface
