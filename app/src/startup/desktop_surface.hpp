#pragma once
// The window surfaces of the desktop: the one shared surface state (the session's profile, the
// effective panel mode, the panel's state machine through its dispatch, the panel window's
// placement and page, the kept snapshot, the period choice) and the hooks through which the
// shell's window events, tray clicks, second starts and links reach it.
//
// Threads: the Surface interface, dispatch, the snapshot listener, is_in_use, the period and
// the height and ready reports may be called from any thread; each part of the state has its
// own lock, held only to read or write it, never across a window operation, an emit or a call
// into another part. Window work runs on the main thread only: the PanelWindow methods and
// the hooks taking a tavo_shell::App are called there, everything else posts to it.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "tavo_app/ipc/results.hpp"
#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/ipc/launch_args.hpp"
#include "tavo_app/panel/dispatch.hpp"
#include "tavo_app/panel/placement.hpp"
#include "tavo_app/surface/surface.hpp"
#include "tavo_core/guarded.hpp"
#include "tavo_shell/app.hpp"

namespace tavo_app::runtime {
class Runtime;
}

namespace tavo_app::surface {

inline constexpr std::string_view kLogTarget = "tavo_app::surface";
inline constexpr std::string_view kPanelLabel = "panel";

// The facts about the desktop session that the surfaces adapt to.
struct SurfaceProfile {
  ipc::HostOs os = ipc::HostOs::linux_;
  ipc::DesktopSession session = ipc::DesktopSession::unknown;
  bool wayland_compositor = false;
  std::optional<std::string> tray_lib;
  bool sni = false;        // a StatusNotifierItem host can take the icon
  bool tray_host = false;  // the desktop has a tray host
  bool tray_unavailable = false;  // the tray registration failed
  bool composited = false;
  bool portal = false;
  bool theme_light = false;
  std::optional<bool> notif_actions;
  friend bool operator==(const SurfaceProfile&, const SurfaceProfile&) = default;
};

// The profile of this session from its environment: X11 or Wayland from XDG_SESSION_TYPE,
// WAYLAND_DISPLAY and DISPLAY; the tray through the StatusNotifierItem library wherever a
// display is; notifications with action buttons.
SurfaceProfile detect_profile(const std::function<std::optional<std::string>(const char*)>& env);
// The start-up log line's fields after "surface profile: ".
std::string profile_log_text(const SurfaceProfile& profile);

// The kinds of tray the profile offers: 1 Windows, 4 macOS, on Linux 2 for a
// StatusNotifierItem host and 3 for a tray library; none without a tray host.
std::vector<int> tray_presence_kinds(const SurfaceProfile& profile);
// macOS: popover; the setting when it names a mode; auto: window without a tray or under
// Wayland (where the panel cannot place itself at the tray), else popover.
ipc::PanelMode decide_panel_mode(const SurfaceProfile& profile, settings::PanelModeSetting setting);

// The entry ids of `next`'s timers that `previous` does not hold, in `next`'s order.
std::vector<std::string> newly_started(const ipc::AppSnapshot& previous, const ipc::AppSnapshot& next);
// Whether those starts hide the panel: not when every one is the panel's first-play project of
// the previous snapshot (the start the panel made itself).
bool starts_hide_panel(const ipc::AppSnapshot& previous, const ipc::AppSnapshot& next);
// The start times the tray's minute tick follows: the timers', then today's running parts'.
std::vector<tavo_core::Instant> tick_keys(const ipc::AppSnapshot& snapshot);

// Whether the user works in the panel: shown and focused, or touched less than a minute ago.
bool panel_in_use(const panel::PanelState& state, panel::Millis now);

// A click on the tray icon as the shell's tray reports it.
struct TrayIconEvent {
  enum class Kind { click, double_click, other };
  enum class Button { left, right, middle };
  Kind kind = Kind::click;
  Button button = Button::left;
  bool down = false;               // click: the button went down (else up)
  std::optional<panel::Rect> rect;  // the icon's rectangle, when the tray reports one
};

// What the surfaces need of the rest of the application. Every member may be empty: the
// default does nothing, answers none, false or an empty record.
//
// Threads: `foreground`, `view_visible`, `request_snapshot`, `stop_all_timers` and
// `deep_link`, `take_close_hint` and `notify_close_hint` from any thread, never waiting for
// the main thread; the window hooks (`panel_rect`, `panel_card`, `mini_rect`) on the main
// thread.
struct SurfaceHooks {
  std::function<std::optional<ipc::ForegroundApp>()> foreground;
  // Records whether the panel page is visible, and asks for a snapshot.
  std::function<void(bool visible)> view_visible;
  std::function<void()> request_snapshot;
  // A link to act on (timer, meeting, client and time-entry links).
  std::function<void(const std::string& link)> deep_link;
  // The surface action "stop_all_timers".
  std::function<void()> stop_all_timers;
  std::function<bool()> autostart_enabled;
  std::function<ipc::HotkeyState(std::string_view language)> hotkey;
  std::function<ipc::MiniTimerShellState()> mini_timer;
  std::function<std::string()> toggle_command;
  // The mini timer learns where the panel is: its rectangle while open, none when hidden.
  std::function<void(tavo_shell::App&, std::optional<panel::Rect>)> panel_rect;
  // A nudge waiting as a card in the panel is handed over once the panel shows.
  std::function<void(tavo_shell::App&)> panel_card;
  // The mini timer window's placed rectangle while it floats, the anchor of its clicks.
  std::function<std::optional<panel::Rect>(tavo_shell::App&)> mini_rect;
  // True the first time only: sets `windowCloseHintShown` and saves `state.json` (a failed
  // save is logged and still counts). Empty: no state, no hint.
  std::function<bool()> take_close_hint;
  // The close hint's desktop notification, with the shortcut named when it is active. Any
  // thread; it hands the notification off and does not wait.
  std::function<void(bool shortcut_active)> notify_close_hint;
};

// The panel window's placement record.
struct PanelPlacement {
  std::optional<panel::Rect> tray_anchor_rect;
  std::optional<panel::Point> anchor_point;
  panel::PanelAnchor anchor = panel::anchor::None{};
  std::optional<MonitorRect> panel_monitor;
  std::optional<panel::Rect> panel_rect;
  std::optional<ipc::PanelShownPayload> last_shown;
  std::string title = "Tavo";
  double height = panel::kPanelInitialHeight;  // logical pixels, as the page reported it
  bool placed_in_window_mode = false;
};

class DesktopSurface final : public Surface,
                             public panel::PanelWindow,
                             public panel::PanelHost,
                             public std::enable_shared_from_this<DesktopSurface> {
 public:
  struct Options {
    SurfaceProfile profile;
    settings::PanelModeSetting panel_mode_setting = settings::PanelModeSetting::automatic;
    std::string page = "index.html";  // the panel window's start address
    SurfaceHooks hooks;
    // The panel's timing; the program's own clock when empty.
    panel::PanelDispatch::Clock clock;
  };

  // The effects go to the main thread through `shell`, the blur check runs on `runtime`; both
  // must outlive the surface.
  static std::shared_ptr<DesktopSurface> create(Options options, shell::ShellControl& shell, runtime::Runtime& runtime);

  // Surface.
  void dispatch_panel(const PanelEvent& event) override;
  PlatformFacts platform_facts() const override;
  bool tray_registered() const override;
  std::size_t tray_kind_count() const override;
  std::optional<bool> icon_on_taskbar() const override;
  bool panel_visible() const override;
  bool panel_in_use() const override { return is_in_use(); }
  bool panel_page_is_ready() const override;
  ipc::PanelMode panel_mode() const override;
  snapshot::PanelPeriod panel_period() const override;
  void set_panel_period(const snapshot::PanelPeriod& period) override;
  bool autostart_enabled() const override;
  std::string toggle_command_line() const override;
  ipc::HotkeyState hotkey_state(std::string_view language) const override;
  ipc::MiniTimerShellState mini_timer_shell_state() const override;
  void dispatch_panel_event(const panel::PanelEvent& event) override { dispatch(event); }

  // PanelWindow (main thread).
  void show(tavo_shell::App& app, std::uint64_t open_id, ipc::PanelOpenReason reason) override;
  void focus(tavo_shell::App& app) override;
  void hide(tavo_shell::App& app, std::uint64_t open_id, ipc::PanelHideReason reason) override;

  // PanelHost.
  void set_view_visible(bool visible) override;
  bool own_window_focused(panel::Millis since) override;

  // Any event of the state machine (commands, tray, window hooks).
  void dispatch(const panel::PanelEvent& event);
  panel::PanelState panel_state() const;
  SurfaceProfile profile() const;

  // Main thread: the hidden panel window made, its page loading.
  tavo_core::Result<void, std::string> ensure_panel_window(tavo_shell::App& app);
  // Main thread: the shell's window events and the tray icon's clicks.
  void on_window_event(tavo_shell::App& app, tavo_shell::WindowEvent& event);
  void on_tray_icon_event(const TrayIconEvent& event);
  // The tray's activation (a click the tray reports as one): press and release together.
  void on_tray_activated();
  // The tray icon's rectangle as a click reported it; an empty one is ignored.
  void set_tray_anchor(const panel::Rect& rect);
  // When the tray menu opens, under X11: the pointer's place becomes the anchor of the next
  // opening (AppIndicator tells no icon rectangle). The query is posted to the main thread.
  void remember_cursor_anchor();

  // The launch arguments (program path first) of the program's own start or of a second
  // start. `links_taken`: the deep-link path has acted on the list's link already, so the
  // links only decide what shows.
  void apply_launch_args(const std::vector<std::string>& args, bool links_taken);
  void handle_deep_link(const std::string& link, bool act);
  // The tray registration's verdict.
  void set_tray_available(bool available);
  void set_tray_registered(bool registered);

  // The listener of "tavo://snapshot" (the snapshot's JSON text).
  void snapshot_listener(const std::string& payload);
  void on_snapshot(std::shared_ptr<const ipc::AppSnapshot> next);
  // Keeps a stand-in until the first published snapshot: its settings count, but it knows no
  // timers, so the first real snapshot's running timers are not taken as just started.
  void keep_first_snapshot(std::shared_ptr<const ipc::AppSnapshot> first);
  std::shared_ptr<const ipc::AppSnapshot> last_snapshot() const;
  // Re-decides the mode from the kept snapshot and the profile; true when it changed.
  bool refresh_panel_mode();
  // Called for every applied snapshot, in the order registered (the tray's refresh, then the
  // nudge and the mini timer), with the snapshot the surface keeps: shared, never copied. Runs
  // on the thread that applies the snapshot (the runtime's ordered queue in the program).
  void on_snapshot_applied(std::function<void(std::shared_ptr<const ipc::AppSnapshot>)> apply);
  // Called after those, only when the running timers' start moments changed (the wake-up of
  // the tray's minute tick); same thread.
  void on_tick_keys_changed(std::function<void()> wake);

  bool is_in_use() const;
  // The period goes back to this month; true when another choice was held.
  bool reset_period();

  // The panel page's reports (any thread; window work is posted).
  void panel_ready() override;
  void panel_report_height(double height) override;
  void open_overlay(ipc::PanelOverlay kind, std::optional<std::string> entry_id, ipc::PanelOpenReason reason);
  void set_title(std::string text);
  // At each wake-up of the tray's tick: a shown popover whose monitor changed is placed again.
  void replace_on_display_change();
  // Main thread: after a display change has settled, the shown popover is placed again.
  void relayout_after_display_change(tavo_shell::App& app) { replace_panel(app); }
  // The panel is hidden because its window is being closed; the hint shows once.
  void close_with_hint();
  PanelPlacement placement() const;

 private:
  DesktopSurface(Options options, shell::ShellControl& shell, runtime::Runtime& runtime);

  panel::Millis now() const;
  void post(std::function<void(tavo_shell::App&)> work);
  void record_own_focus();
  panel::PanelAnchor resolve_anchor(tavo_shell::App& app, ipc::PanelOpenReason reason);
  void place_panel(tavo_shell::App& app);
  void replace_panel(tavo_shell::App& app);
  void emit_overlay(tavo_shell::App& app, ipc::PanelOverlay kind, const std::optional<std::string>& entry_id);

  struct PanelPage {
    bool ready = false;
    std::vector<std::pair<std::optional<std::string>, ipc::PanelOverlay>> pending_overlays;
  };

  Options options_;
  shell::ShellControl& shell_;
  std::chrono::steady_clock::time_point origin_;
  tavo_core::Guarded<SurfaceProfile, std::shared_mutex> profile_;
  tavo_core::Guarded<ipc::PanelMode, std::shared_mutex> mode_;
  std::shared_ptr<panel::PanelDispatch> dispatch_;
  tavo_core::Guarded<PanelPlacement> placement_;
  tavo_core::Guarded<PanelPage> page_;
  tavo_core::Guarded<std::optional<panel::Millis>> own_focus_;
  tavo_core::Guarded<snapshot::PanelPeriod> period_;
  tavo_core::Guarded<bool> tray_registered_{false};
  tavo_core::Guarded<std::shared_ptr<const ipc::AppSnapshot>, std::shared_mutex> last_snapshot_;
  std::atomic<bool> stand_in_kept_{false};
  tavo_core::Guarded<std::vector<std::function<void()>>> tick_listeners_;
  tavo_core::Guarded<std::vector<std::function<void(std::shared_ptr<const ipc::AppSnapshot>)>>> snapshot_listeners_;
};

}  // namespace tavo_app::surface
