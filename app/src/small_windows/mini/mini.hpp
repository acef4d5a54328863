#pragma once
// The mini timer: a small always-on-top pill (window "mini") that shows the running timer or
// offers the project to continue with. This module owns its life (created when the setting
// asks for it, shown once its page is ready and nothing covers it), its placement (a saved
// corner of a monitor's work area, or docked in a top or bottom panel), its drags, and the
// "mini://state" its page renders.
//
// The service (`MiniTimer`) holds the record (`Mini`) behind one mutex, reached through
// `lock_state` and held only for reads and writes, never across a window operation, an emit or
// a call into another surface. Functions taking a `tavo_shell::App&` run on the main thread
// only; the others may be called from any thread and post their window work to the main
// thread. state.json and settings.json are written off it (the runtime's pool). The full-screen
// watch follows the window manager's reports through the foreground tracker's thread, which
// only posts the check to the main thread; the delays run on the runtime's timer.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "small_windows/mini/placement.hpp"
#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/tray/background.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"
#include "tavo_platform/foreground/foreground.hpp"
#include "tavo_shell/main_thread.hpp"
#include "tavo_shell/window.hpp"

namespace tavo_shell {
class App;
}
namespace tavo_app::state {
class AppState;
}
namespace tavo_app::orchestrator::settings {
class SettingsEffects;
}
namespace tavo_app::surface::nudge {
struct NudgeWindow;
}

namespace tavo_app::surface::mini {

inline constexpr std::string_view kLogTarget = "tavo_app::surface::mini";
inline constexpr std::string_view kLabel = "mini";

struct Deps {
  tavo_shell::MainThreadPtr main;
  // The registered state, or null (no placement is saved then).
  std::function<std::shared_ptr<state::AppState>()> state;
  // Runs file work off the main thread (state.json, settings.json).
  std::function<void(std::function<void()>)> run_blocking;
  // Runs a step after a delay on the runtime's timer (the ready wait, the debounces).
  RunAfter run_after;
  // Follows the window manager's reports about the window in front (the foreground tracker's
  // watch); null, or none answered, where nothing reports them.
  std::function<std::unique_ptr<tavo_platform::foreground::FrontSubscription>(tavo_platform::foreground::FrontListener)>
      watch_front;
  // The pill's pointer press and release, for the panel (null: the pill opens nothing).
  std::function<void(bool down)> panel_pointer;
  std::shared_ptr<orchestrator::settings::SettingsEffects> settings_effects;
  std::string page = "index.html";
  // How long the page has to report ready and its size before the pill is shown anyway.
  std::chrono::milliseconds ready_wait{2000};
  // The wall clock of the elapsed times.
  std::function<tavo_core::Instant()> now = [] { return tavo_core::Instant::now(); };
  // Whether this desktop can keep a floating pill above other windows (X11).
  ipc::MiniTimerAvailability availability = ipc::MiniTimerAvailability::available;
};

enum class WindowLife { none, creating, created };

// The pill's record (physical pixels unless said otherwise).
struct Mini {
  std::optional<Rect> placed_rect;  // last applied to the window; other surfaces read it
  std::optional<MonitorRect> placed_monitor;
  std::optional<std::string> placed_monitor_name;
  std::optional<Point> set_position;  // client-area position last requested
  std::optional<Point> press_point;   // logical page pixels of the last press
  std::optional<Rect> panel_rect;
  std::optional<MiniDrag> drag;
  std::optional<std::string> last_state;  // the JSON text last delivered
  std::optional<std::chrono::steady_clock::time_point> placed_at;
  std::optional<std::chrono::steady_clock::time_point> shown_at;
  std::optional<std::chrono::steady_clock::time_point> ignore_moves_until;
  std::uint64_t create_generation = 0;  // a creation thread acts only while it is current
  double reported_width = 0;            // logical, as reported
  double reported_height = 0;           // logical, kept within 32..480
  Point wm_offset;                      // what the window manager adds to positions set (learned)
  // The place was asked for once more after an offset was learned from this placement.
  bool asked_again = false;
  std::uint64_t move_generation = 0;    // debounce of foreign-move adoption
  std::uint64_t state_seq = 0;          // "mini://state" emissions
  bool ready = false;
  bool size_reported = false;
  bool shown = false;
  bool opens_down = false;  // the pill sits at the top of its area: its list opens downwards
  bool move_pending = false;
  bool fullscreen_in_front = false;
  bool panel_open = false;
  bool torn_down = false;
  WindowLife window = WindowLife::none;
};

// One per application, made at set-up. Its fields beyond `deps` belong to this module.
struct MiniTimer {
  explicit MiniTimer(Deps d) : deps(std::move(d)) {}

  Deps deps;
  mutable std::mutex mutex;
  Mini mini;
  std::shared_ptr<const ipc::AppSnapshot> snapshot;
  std::weak_ptr<surface::nudge::NudgeWindow> nudge;
  // The saved placement, read from the state off the main thread once and kept as saved.
  std::optional<state::MiniPlacement> saved;
  std::atomic<bool> saved_loaded{false};
  // The full-screen watch while the window lives, under its own lock (never taken with `mutex`);
  // `watch_missing` once none could be had or it ended.
  std::mutex watch_mutex;
  std::unique_ptr<tavo_platform::foreground::FrontSubscription> watch;
  bool watch_missing = false;
};

using MiniTimerPtr = std::shared_ptr<MiniTimer>;

MiniTimerPtr make_mini_timer(Deps deps);

// The record, locked for as long as the result lives.
struct LockedMini {
  std::unique_lock<std::mutex> lock;
  Mini& state;
  Mini* operator->() { return &state; }
};
LockedMini lock_state(MiniTimer& mini);

// The nudge window is re-placed when the pill moves, shows or hides.
void set_nudge(MiniTimer& mini, std::weak_ptr<nudge::NudgeWindow> nudge);

// Every snapshot the surfaces apply: kept, then `reconcile_window`.
void apply_snapshot(const MiniTimerPtr& mini, std::shared_ptr<const ipc::AppSnapshot> snapshot);
// Creates or destroys the window as the snapshot wants it and publishes the state.
void reconcile_window(const MiniTimerPtr& mini);
// The creation, handed to the blocking queue: reads the saved placement, then builds the window
// on the main thread and places it; when the page stays silent for the ready wait (the
// runtime's timer), the pill is presented anyway.
void create_window_thread(std::weak_ptr<MiniTimer> mini, std::uint64_t generation);
// The hidden pill window (main thread); the existing one when it is there.
tavo_core::Result<void, std::string> build_window(tavo_shell::App& app, const MiniTimer& mini);
// Shows or hides the pill by the rules (main thread).
void apply_visibility(tavo_shell::App& app, const MiniTimerPtr& mini);
// The same from any thread (posted to the main thread).
void apply_visibility_on_main(const MiniTimerPtr& mini);
// Destroys the window and resets the record (main thread).
void destroy_window(tavo_shell::App& app, const MiniTimerPtr& mini);
// Teardown: the window goes and is not made again.
void tear_down(const MiniTimerPtr& mini);

// The panel opened or closed over the pill (rect: where it lies, physical pixels).
void set_panel_state(const MiniTimerPtr& mini, bool open, std::optional<Rect> rect);
// The tray's item and a close request of the pill: switches `miniTimer.enabled` over through
// the settings' one way in. Blocks (the settings file): never on the main thread.
void toggle_from_tray(const state::AppState& state, orchestrator::settings::SettingsEffects* effects);
// Body of the short thread that runs `toggle_from_tray` off the main thread.
void toggle_in_background(std::shared_ptr<state::AppState> state,
                          std::shared_ptr<orchestrator::settings::SettingsEffects> effects);

// Sends the page "mini://state" when what it shows changed (a new minute, say) and applies
// the visibility rule. Each timed wake-up of the tray's minute loop calls it, then
// `replace_on_display_change`.
void publish_state(const MiniTimerPtr& mini);
// Each timed wake-up of the tray's minute loop: re-places the pill when the geometry of its
// monitor changed.
void replace_on_display_change(const MiniTimerPtr& mini);
// Forgets the placed monitor, so the next placement is applied, and places (main thread).
void force_replace(tavo_shell::App& app, const MiniTimerPtr& mini);
// At set-up: moves in the next 1.5 s are the window manager's, not the user's.
void suppress_move_adoption(MiniTimer& mini);

// Command bodies of the pill's page (any thread).
ipc::MiniTimerView mini_timer_ready(const MiniTimerPtr& mini);
void mini_timer_report_size(const MiniTimerPtr& mini, double width, double height);
void mini_timer_reset_position(const MiniTimerPtr& mini);
void mini_timer_pointer(const MiniTimerPtr& mini, ipc::MiniPointerPhase phase, double dx, double dy);

// Placement (main thread): computes and applies the pill's rectangle.
void place(tavo_shell::App& app, const MiniTimerPtr& mini);
// The monitor and placement the pill goes to: the saved one, else the default.
std::optional<Resolved> resolve_placement(const tavo_shell::App& app, const MiniTimer& mini);
// The primary monitor, else the first; none without monitors.
std::optional<MonitorRect> default_monitor(const tavo_shell::App& app);
void apply_placement(tavo_shell::App& app, const MiniTimerPtr& mini, const Rect& rect, const MonitorRect& monitor);
std::optional<state::MiniPlacement> saved_placement(const MiniTimer& mini);
void save_placement(const MiniTimerPtr& mini, std::optional<state::MiniPlacement> placement);
// Turns `placed_rect` into a saved placement and applies it.
void adopt_current_position(tavo_shell::App& app, const MiniTimerPtr& mini);

// The window's events (main thread).
void on_window_event(tavo_shell::App& app, const MiniTimerPtr& mini, tavo_shell::WindowEvent& event);
// A move the program may not have caused (outer position in the toolkit's units).
void on_moved(tavo_shell::App& app, const MiniTimerPtr& mini, tavo_shell::Position outer);
// A foreign move: after the debounce (the runtime's timer), `adopt_after_move`.
void adopt_move_later(std::weak_ptr<MiniTimer> mini, std::uint64_t generation);
void adopt_after_move(tavo_shell::App& app, const MiniTimerPtr& mini, std::uint64_t generation);
// The window's scale factor changed (GTK's notify::scale-factor).
void on_scale_changed(const MiniTimerPtr& mini);
// A scale change: once it settled (the runtime's timer), `adopt_after_scale_change`.
void adopt_scale_later(std::weak_ptr<MiniTimer> mini);
void adopt_after_scale_change(tavo_shell::App& app, const MiniTimerPtr& mini);

// Full-screen watch (main thread unless said): whether another program's window fills the
// pill's monitor, reported through `set_fullscreen_in_front`. Without the window manager's
// reports the answer is "not full screen", so that a pill hidden for a full-screen program
// never waits for a report that cannot come.
void foreground_is_fullscreen(tavo_shell::App& app, const MiniTimerPtr& mini);
void set_fullscreen_in_front(tavo_shell::App& app, const MiniTimerPtr& mini, bool in_front);
// Starts following the window manager's reports unless that runs; whether it does (any thread).
bool ensure_fullscreen_watcher(const MiniTimerPtr& mini);
// What the watch's reports reach on the foreground tracker's thread. The pill is held weakly and
// locked only on the main thread, so that its end, which ends the watch, never runs there.
struct WatchRelay {
  std::weak_ptr<MiniTimer> mini;
  tavo_shell::MainThreadPtr main;
  std::atomic<bool> check_posted{false};  // a full-screen check waits on the main thread
};
// One report of the watch (the foreground tracker's thread): a change posts one full-screen
// check to the main thread, however many reports come before it runs; the end of the watch
// lets a pill hidden for a full-screen program come back.
void watch_placement(const std::shared_ptr<WatchRelay>& relay, tavo_platform::foreground::FrontChange change);
// Ends the watch with the window (any thread).
void stop_fullscreen_watcher(MiniTimer& mini);
// Puts a shown pill back above the other windows once a full-screen program has left,
// unless the panel is open (main thread).
void reassert_topmost(tavo_shell::App& app, const MiniTimerPtr& mini);

// What other surfaces read: the pill's rectangle while it is shown, and the snapshot's facts.
std::optional<Rect> shown_rect(const MiniTimer& mini);
ipc::MiniTimerShellState shell_state(const MiniTimer& mini);
bool fullscreen_in_front(const MiniTimer& mini);
// How many "mini://state" events were sent.
std::uint64_t states_sent(const MiniTimer& mini);

// The monitors as the placement works with them (main thread).
std::vector<MonitorRect> monitor_rects(const tavo_shell::App& app);

}  // namespace tavo_app::surface::mini

namespace tavo_app::windows {

// The plain window under the pill's label that the end-to-end tests open on their test page
// under automation. The pill takes it over when it is switched on.
class MiniWindow {
 public:
  static constexpr std::string_view kLabel = surface::mini::kLabel;

  explicit MiniWindow(std::string page) : page_(std::move(page)) {}
  tavo_core::Result<void, std::string> create(tavo_shell::App& app) const;
  void on_event(tavo_shell::App&, tavo_shell::WindowEvent&) {}

 private:
  std::string page_;
};

}  // namespace tavo_app::windows
