#pragma once
// The nudge window (label "nudge"): a small always-on-top card in the top-right corner of the
// work area of the monitor the user works on, which never takes the keyboard focus. It shows
// the snapshot's nudge: the page gets "nudge://show" and "nudge://hide", reports when it is
// ready and how tall its card is, and the window steps below the mini timer when they would
// overlap. On this platform a withdrawn nudge only hides the window, which stays for the next.
//
// Threads: `apply_snapshot`, the command bodies and `replace_if_visible` may be called from any
// thread; window events come on the main thread. The record's mutex is held only for reads and
// writes; every window operation runs on the main thread (posted there). The creation and the
// 2-second readiness wait run on short detached threads.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_core/result.hpp"
#include "tavo_shell/main_thread.hpp"
#include "tavo_shell/window.hpp"
#include "windows/placement.hpp"

namespace tavo_shell {
class App;
}

namespace tavo_app::windows {

class MiniTimer;

inline constexpr std::string_view kNudgeLogTarget = "tavo_app::surface::nudge";

class NudgeWindow : public std::enable_shared_from_this<NudgeWindow> {
 public:
  static constexpr std::string_view kLabel = "nudge";

  struct Deps {
    tavo_shell::MainThreadPtr main;
    // Carries out the user's answer off the main thread (null: the answer is only logged).
    std::function<void(std::string nudge_id, ipc::NudgeAction action)> act;
    std::string page = "index.html";
    std::chrono::milliseconds ready_wait{2000};
    // After a failed creation the same nudge is tried again on a later snapshot, not sooner
    // than this.
    std::chrono::milliseconds retry_spacing{2000};
    // The session lets a window place itself (not Wayland).
    bool can_place = true;
    // Builds the window (main thread); by default the shell's own window builder.
    std::function<tavo_core::Result<void, std::string>(tavo_shell::App&, const tavo_shell::WindowConfig&)> build;
  };

  static std::shared_ptr<NudgeWindow> create(Deps deps);

  // The mini timer whose shown rectangle the window keeps clear of.
  void set_mini(std::weak_ptr<MiniTimer> mini);

  // Every snapshot the surfaces apply: its nudge (or none) and the surface it is shown on.
  void apply_nudge(const std::optional<ipc::NudgeRequest>& next, ipc::NudgeSurface surface);
  // Command bodies of the card's page.
  void present_pending();
  void report_height(const std::string& nudge_id, double height);
  // Re-places a visible card (the mini timer moved, showed or hid).
  void replace_if_visible();
  // The panel's show takes a panel-card nudge over; emits its overlay request.
  void open_panel_card();
  // The window's events (main thread).
  void on_window_event(tavo_shell::App& app, tavo_shell::WindowEvent& event);

  // The pending nudge's id and stored height, for tests and the log.
  std::optional<std::string> pending_id() const;
  double height() const;

 private:
  struct Shell {
    std::optional<ipc::NudgeRequest> pending;
    std::optional<std::string> panel_card_id;
    std::optional<placement::MonitorRect> monitor;
    double height = 0;
    bool ready = false;
    std::optional<ipc::NudgeSurface> surface;
    // The last creation that failed, so that a later snapshot tries the same nudge again.
    std::optional<std::string> failed_id;
    std::chrono::steady_clock::time_point failed_at;
  };

  explicit NudgeWindow(Deps deps);

  void show_window(const ipc::NudgeRequest& request);
  void create_then_show(ipc::NudgeRequest request);
  void present_after_timeout(std::string nudge_id);
  void place_on_main_thread(std::string nudge_id, bool show);
  void post(std::function<void(tavo_shell::App&)> work);
  void act(const std::string& nudge_id, ipc::NudgeAction action);
  // Main thread.
  void place_window(tavo_shell::App& app, const std::string& nudge_id, bool show);

  Deps deps_;
  mutable std::mutex mutex_;
  Shell shell_;
  std::weak_ptr<MiniTimer> mini_;
  // One creation at a time.
  std::mutex creation_mutex_;
};

}  // namespace tavo_app::windows
