#pragma once
// The mini timer: a small always-on-top pill (window "mini") that shows the running timer or
// offers the project to continue with. This module owns its life (created when the setting
// asks for it, shown once its page is ready and nothing covers it), its placement (a saved
// corner of a monitor's work area, or docked in a top or bottom panel), its drags, and the
// "mini://state" its page renders.
//
// Threads: `apply_snapshot`, the command bodies and `set_panel_state` may be called from any
// thread; the window events come on the main thread. The record is guarded by one mutex held
// only for reads and writes, never across a window operation; every window operation runs on
// the main thread (posted there), and state.json and settings.json are written off it (the
// runtime's pool). Threads: "tavo-mini-create" per creation, "tavo-mini-fullscreen" at most
// one, unnamed short timers for the move debounce.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"
#include "tavo_shell/main_thread.hpp"
#include "tavo_shell/window.hpp"
#include "windows/placement.hpp"

namespace tavo_shell {
class App;
}
namespace tavo_app::state {
class AppState;
}
namespace tavo_app::orchestrator::settings {
class SettingsEffects;
}

namespace tavo_app::windows {

class NudgeWindow;

inline constexpr std::string_view kMiniLogTarget = "tavo_app::surface::mini";

class MiniTimer : public std::enable_shared_from_this<MiniTimer> {
 public:
  static constexpr std::string_view kLabel = "mini";

  struct Deps {
    tavo_shell::MainThreadPtr main;
    // The registered state, or null (no placement is saved then).
    std::function<std::shared_ptr<state::AppState>()> state;
    // Runs file work off the main thread (state.json, settings.json).
    std::function<void(std::function<void()>)> run_blocking;
    // The pill's pointer press and release, for the panel (null: the pill opens nothing).
    std::function<void(bool down)> panel_pointer;
    std::shared_ptr<orchestrator::settings::SettingsEffects> settings_effects;
    std::string page = "index.html";
    // How long the page has to report ready and its size before the pill is shown anyway.
    std::chrono::milliseconds ready_wait{2000};
    std::chrono::milliseconds watch_period{2000};
    // The wall clock of the elapsed times.
    std::function<tavo_core::Instant()> now = [] { return tavo_core::Instant::now(); };
    // Whether this desktop can keep a floating pill above other windows (X11).
    ipc::MiniTimerAvailability availability = ipc::MiniTimerAvailability::available;
  };

  static std::shared_ptr<MiniTimer> create(Deps deps);

  // The nudge window is re-placed when the pill moves, shows or hides.
  void set_nudge(std::weak_ptr<NudgeWindow> nudge);

  // Every snapshot the surfaces apply: creates or destroys the window and publishes the state.
  void apply_snapshot(std::shared_ptr<const ipc::AppSnapshot> snapshot);
  // The panel opened or closed over the pill (rect: where it lies, physical pixels).
  void set_panel_state(bool open, std::optional<placement::Rect> rect);
  // The tray's item and a close request of the pill: switches the setting over (off the main
  // thread).
  void toggle_from_tray();
  // Sends the page "mini://state" when what it shows changed (a new minute, say) and applies
  // the visibility rule. Each timed wake-up of the tray's minute loop calls it, then
  // `replace_on_display_change`.
  void publish_state();
  // Each timed wake-up of the tray's minute loop: re-places the pill when the geometry of its
  // monitor changed.
  void replace_on_display_change();
  // At set-up: moves in the next 1.5 s are the window manager's, not the user's.
  void suppress_move_adoption();
  // Teardown: the window goes and is not made again.
  void tear_down();

  // Command bodies of the pill's page.
  ipc::MiniTimerView ready();
  void report_size(double width, double height);
  void reset_position();
  void pointer(ipc::MiniPointerPhase phase, double dx, double dy);

  // The window's events (main thread).
  void on_window_event(tavo_shell::App& app, tavo_shell::WindowEvent& event);

  // What other surfaces read: the pill's rectangle while it is shown, and the snapshot's facts.
  std::optional<placement::Rect> shown_rect() const;
  ipc::MiniTimerShellState shell_state() const;
  bool fullscreen_in_front() const;
  // How many "mini://state" events were sent.
  std::uint64_t states_sent() const;

 private:
  enum class Life { none, creating, created };

  struct Record {
    std::optional<placement::Rect> placed_rect;
    std::optional<placement::MonitorRect> placed_monitor;
    std::optional<placement::Point> set_position;
    std::optional<placement::Point> press_point;
    std::optional<placement::Rect> panel_rect;
    std::optional<placement::MiniDrag> drag;
    std::optional<std::string> last_state;  // the JSON text last delivered
    std::optional<std::chrono::steady_clock::time_point> placed_at;
    std::optional<std::chrono::steady_clock::time_point> shown_at;
    std::optional<std::chrono::steady_clock::time_point> ignore_moves_until;
    std::uint64_t create_generation = 0;
    double reported_width = 0;
    double reported_height = 0;
    placement::Point wm_offset;
    std::uint64_t move_generation = 0;
    std::uint64_t state_seq = 0;
    bool ready = false;
    bool size_reported = false;
    bool shown = false;
    bool opens_down = false;
    bool move_pending = false;
    bool fullscreen_in_front = false;
    bool panel_open = false;
    bool torn_down = false;
    Life window = Life::none;
  };

  explicit MiniTimer(Deps deps);

  void reconcile();
  void creation_thread(std::uint64_t generation);
  void post(std::function<void(tavo_shell::App&)> work);
  // Main thread.
  void apply_visibility(tavo_shell::App& app);
  void destroy_window(tavo_shell::App& app);
  void place(tavo_shell::App& app);
  void apply_placement(tavo_shell::App& app, const placement::Rect& rect, const placement::MonitorRect& monitor);
  void adopt_current_position(tavo_shell::App& app);
  void force_replace(tavo_shell::App& app);
  void on_moved(tavo_shell::App& app, tavo_shell::Position outer);
  void check_fullscreen(tavo_shell::App& app);
  void set_fullscreen_in_front(tavo_shell::App& app, bool in_front);
  void ensure_fullscreen_watcher();
  void drag_start(tavo_shell::App& app);
  void drag_move(tavo_shell::App& app, double dx, double dy);
  void drag_end(tavo_shell::App& app);
  void replace_nudge();

  std::optional<state::MiniPlacement> saved_placement() const;
  void save_placement(std::optional<state::MiniPlacement> placement);
  std::optional<placement::Resolved> resolve(tavo_shell::App& app) const;

  Deps deps_;
  mutable std::mutex mutex_;
  Record mini_;
  std::shared_ptr<const ipc::AppSnapshot> snapshot_;
  std::weak_ptr<NudgeWindow> nudge_;
  // The saved placement, read from the state off the main thread once and kept as saved.
  std::optional<state::MiniPlacement> saved_;
  std::atomic<bool> saved_loaded_{false};
  std::atomic<bool> watcher_running_{false};
};

// The monitors as the placement works with them (main thread).
std::vector<placement::MonitorRect> monitor_rects(const tavo_shell::App& app);
// The primary monitor, else the first; none without monitors (main thread).
std::optional<placement::MonitorRect> primary_monitor(const tavo_shell::App& app);

}  // namespace tavo_app::windows

namespace tavo_app::windows {

// The plain window under the pill's label that the end-to-end tests open on their test page
// under automation. The pill takes it over when it is switched on.
class MiniWindow {
 public:
  static constexpr std::string_view kLabel = MiniTimer::kLabel;

  explicit MiniWindow(std::string page) : page_(std::move(page)) {}
  tavo_core::Result<void, std::string> create(tavo_shell::App& app) const;
  void on_event(tavo_shell::App&, tavo_shell::WindowEvent&) {}

 private:
  std::string page_;
};

}  // namespace tavo_app::windows
