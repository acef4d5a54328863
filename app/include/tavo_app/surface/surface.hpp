#pragma once
// What the orchestration and the snapshot ask of the window surfaces: events for the panel's
// state machine, and the facts of the shell that every snapshot reports. The windows implement
// it once they are set up; tests use a recording fake.
//
// Threads: every method may be called from any thread. dispatch_panel does not wait: the
// event goes to the panel dispatch (panel_dispatch.hpp), which applies it at once under the
// panel state's lock and posts its window work to the main thread, so that the panel's window
// operations happen on the main thread only. The readers copy their value
// out under the lock that guards it and never wait for the main thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/surface/panel_cache.hpp"
#include "tavo_app/surface/panel_events.hpp"

namespace tavo_app::shell {
class AppHandle;
class ShellControl;
}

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
    Hide,          // hide the panel for `hide_reason`
    Close,         // the panel page closed itself: hidden, and the close hint may be shown
  };
  Kind kind = Kind::TimerStarted;
  std::int32_t amount = 0;
  ShowReason reason = ShowReason::Other;
  ipc::PanelHideReason hide_reason = ipc::PanelHideReason::other;
};

// What the surfaces' set-up detected of the platform.
struct PlatformFacts {
  ipc::HostOs os = ipc::HostOs::other;
  ipc::DesktopSession session = ipc::DesktopSession::unknown;
  bool tray_disabled = false;      // no tray icon in this session
  bool foreground_hidden = false;  // the application in front cannot be seen
  bool notifications = false;      // desktop notifications can be shown
  std::optional<bool> composited;  // whether the desktop composites windows, when known
};

class Surface {
 public:
  virtual ~Surface() = default;
  // The surfaces the application registered; null until their set-up has run. Any thread.
  static std::shared_ptr<Surface> from_app(const shell::AppHandle& app);
  static std::shared_ptr<Surface> from_app(const shell::ShellControl& app);

  // Hands the event to the panel dispatch (panel::panel_event_for gives its state machine
  // event); the window effects run on the main thread.
  virtual void dispatch_panel(const PanelEvent& event) = 0;

  // The shell's facts for the snapshot; each is read under the lock that guards it and
  // copied out, so none of these waits for another.
  virtual PlatformFacts platform_facts() const = 0;
  virtual bool tray_registered() const = 0;
  // How many kinds of tray icon the platform offers; 0 when it has no tray.
  virtual std::size_t tray_kind_count() const = 0;
  // Whether the tray icon sits on the taskbar: its centre outside its monitor's work area; none when
  // there is no icon rectangle or no monitor at it.
  virtual std::optional<bool> icon_on_taskbar() const = 0;
  virtual bool panel_visible() const = 0;
  // Whether the user works in the panel (held open, or touched within the last minute); a
  // surface that cannot tell counts a visible panel.
  virtual bool panel_in_use() const { return panel_visible(); }
  // Whether the panel page has reported ready (the panel_ready command); false until the
  // panel exists.
  virtual bool panel_page_is_ready() const { return false; }
  // The panel's presentation in effect.
  virtual ipc::PanelMode panel_mode() const = 0;
  // The panel state's period preset with its custom days.
  virtual snapshot::PanelPeriod panel_period() const = 0;
  // Keeps the panel's period choice (stored under its lock; the caller asks for a snapshot).
  virtual void set_panel_period(const snapshot::PanelPeriod& period) = 0;
  // Launch at login as the autostart service reports it now.
  virtual bool autostart_enabled() const = 0;
  // The command line that toggles the panel from outside ("tavo --toggle" when the
  // executable's path cannot be had).
  virtual std::string toggle_command_line() const = 0;
  // The recorded shortcut state, its message in the language ("de" or "en").
  virtual ipc::HotkeyState hotkey_state(std::string_view language) const = 0;
  virtual ipc::MiniTimerShellState mini_timer_shell_state() const = 0;

  // The panel page's reports. A state machine event (Touch, Esc, Hold, Modal) goes to the
  // panel dispatch; ready sends what waited for the page; a height re-places the panel. The
  // window work is posted; nothing by default.
  virtual void dispatch_panel_event(const panel::PanelEvent& event) { (void)event; }
  virtual void panel_ready() {}
  virtual void panel_report_height(double height) { (void)height; }
};

}  // namespace tavo_app::surface
