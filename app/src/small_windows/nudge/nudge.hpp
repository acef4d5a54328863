#pragma once
// The nudge window (label "nudge"): a small always-on-top card in the top-right corner of the
// work area of the monitor the user works on, which never takes the keyboard focus. It shows
// the snapshot's nudge: the page gets "nudge://show" and "nudge://hide", reports when it is
// ready and how tall its card is, and the window steps below the mini timer when they would
// overlap. On this platform a withdrawn nudge only hides the window, which stays for the next.
//
// Functions taking a `tavo_shell::App&` run on the main thread only; the others may be called
// from any thread and post their window work there. The record's mutex is held only for reads
// and writes, never across a window operation, an emit or a log line. The creation and the
// 2-second readiness wait run on short detached threads.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/tray/background.hpp"
#include "tavo_core/result.hpp"
#include "tavo_shell/main_thread.hpp"
#include "tavo_shell/window.hpp"
#include "small_windows/placement.hpp"

namespace tavo_shell {
class App;
}
namespace tavo_app::surface::mini {
struct MiniTimer;
}

namespace tavo_app::surface::nudge {

inline constexpr std::string_view kLogTarget = "tavo_app::surface::nudge";
inline constexpr std::string_view kLabel = "nudge";

struct Deps {
  tavo_shell::MainThreadPtr main;
  // Carries out the user's answer off the main thread (null: the answer is only logged).
  std::function<void(std::string nudge_id, ipc::NudgeAction action)> act;
  std::string page = "index.html";
  std::chrono::milliseconds ready_wait{2000};
  // Runs a step after a delay on the runtime's timer (the ready wait).
  RunAfter run_after;
  // After a failed creation the same nudge is tried again on a later snapshot, not sooner
  // than this.
  std::chrono::milliseconds retry_spacing{2000};
  // The session lets a window place itself (not Wayland).
  bool can_place = true;
  // Builds the window (main thread); by default the shell's own window builder.
  std::function<tavo_core::Result<void, std::string>(tavo_shell::App&, const tavo_shell::WindowConfig&)> build;
};

// The nudge part of the surfaces.
struct NudgeShell {
  std::optional<ipc::NudgeRequest> pending;
  std::optional<std::string> panel_card_id;  // a panel-card nudge the panel still has to open
  std::optional<windows::placement::MonitorRect> monitor;  // where the pending nudge was placed
  double height = 0;  // logical; 76 whenever a new nudge is stored
  bool ready = false;
  std::optional<ipc::NudgeSurface> surface;
  // The last creation that failed, so that a later snapshot tries the same nudge again.
  std::optional<std::string> failed_id;
  std::chrono::steady_clock::time_point failed_at;
};

// One per application, made at set-up. Its fields beyond `deps` belong to this module.
struct NudgeWindow {
  explicit NudgeWindow(Deps d) : deps(std::move(d)) {}

  Deps deps;
  mutable std::mutex mutex;
  NudgeShell shell;
  std::weak_ptr<surface::mini::MiniTimer> mini;
};

using NudgeWindowPtr = std::shared_ptr<NudgeWindow>;

NudgeWindowPtr make_nudge_window(Deps deps);

// The mini timer whose shown rectangle the window keeps clear of.
void set_mini(NudgeWindow& nudge, std::weak_ptr<mini::MiniTimer> mini);

// Every snapshot the surfaces apply: its nudge (or none) and the surface it is shown on.
void apply_nudge(const NudgeWindowPtr& nudge, const std::optional<ipc::NudgeRequest>& next, ipc::NudgeSurface surface);
// Presents a nudge, creating the window or waiting for its page as needed.
void show_window(const NudgeWindowPtr& nudge, const ipc::NudgeRequest& request);
// Gets or builds the window, then shows the nudge if it is still the pending one (main thread).
void create_then_show(tavo_shell::App& app, const NudgeWindowPtr& nudge, ipc::NudgeRequest request);
// The window, built hidden when there is none (main thread).
tavo_core::Result<void, std::string> ensure_window(tavo_shell::App& app, const NudgeWindowPtr& nudge);
// A freshly made window that found no pending nudge.
void discard_spare_window(const NudgeWindowPtr& nudge);
// Presents the nudge when its page stayed silent for the ready wait (the runtime's timer).
void readiness_watchdog(std::weak_ptr<NudgeWindow> nudge, std::string nudge_id);
// The page is ready (command `nudge_ready`): presents the pending nudge.
void present_pending(const NudgeWindowPtr& nudge);
// The page's content height for the given nudge (command `nudge_report_height`).
void nudge_report_height(const NudgeWindowPtr& nudge, const std::string& nudge_id, double height);
void place_on_main_thread(const NudgeWindowPtr& nudge, std::string nudge_id, bool show);
// Sizes and positions the window for that nudge and shows it when asked (main thread).
void place_window(tavo_shell::App& app, const NudgeWindowPtr& nudge, const std::string& nudge_id, bool show);
// Hides the window; it stays for the next nudge (main thread).
void hide_window(tavo_shell::App& app);
// Re-places a visible card (the mini timer moved, showed or hid).
void replace_if_visible(const NudgeWindowPtr& nudge);
// The panel's show takes a panel-card nudge over; emits its overlay request.
void open_panel_card(const NudgeWindowPtr& nudge);
// Answers the nudge natively, off the main thread.
void act(const NudgeWindow& nudge, const std::string& nudge_id, ipc::NudgeAction action);

// The window's events (main thread).
void on_window_event(tavo_shell::App& app, const NudgeWindowPtr& nudge, tavo_shell::WindowEvent& event);
// The window was asked to close (the close is already prevented): answered with `close`.
void on_close_requested(tavo_shell::App& app, const NudgeWindowPtr& nudge);
// The window's scale factor changed (GTK's notify::scale-factor).
void on_scale_changed(const NudgeWindowPtr& nudge, double scale);
// Re-places the nudge once the window shows that scale; a scale it no longer has places
// nothing.
void replace_after_scale_change(const NudgeWindowPtr& nudge, std::string nudge_id, double scale);

// The pending nudge's id and stored height, for tests and the log.
std::optional<std::string> pending_id(const NudgeWindow& nudge);
double height(const NudgeWindow& nudge);

}  // namespace tavo_app::surface::nudge
