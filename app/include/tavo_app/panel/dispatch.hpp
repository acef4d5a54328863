#pragma once
// The one way into the panel's state machine: every show, hide, focus and hold of the panel
// (tray icon, the panel window's focus changes, the toggle shortcut, menu, nudges, links,
// dialogs, the panel page's commands, timer starts, teardown) is an event handed to
// `PanelDispatch::dispatch`, which applies it at the current surface time and carries out the
// effects in order. No caller touches the panel window itself.
//
// Threads: `dispatch` and `blur_check` may be called from any thread. The state is changed
// under its lock, one event at a time in the order the lock is taken; the effects are carried
// out after the lock is released, on the caller's thread, through the effect sink, so two
// dispatches on different threads may carry out their effects at the same time (the page tells
// openings apart by their open id). The sink hands window work to the main thread
// (`shell_panel_effects`) and never waits for it, so dispatching from the main thread is safe.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "tavo_app/panel/state.hpp"
#include "tavo_core/guarded.hpp"

namespace tavo_shell {
class App;
}
namespace tavo_app::runtime {
class Runtime;
}
namespace tavo_app::shell {
class ShellControl;
}
namespace tavo_app::surface {
struct PanelEvent;
}

namespace tavo_app::surface::panel {

inline constexpr std::string_view kLogTarget = "tavo_app::surface::panel";

// Whole milliseconds from `origin` to `now` on the monotonic clock; 0 when `now` is earlier.
Millis surface_millis(std::chrono::steady_clock::time_point origin, std::chrono::steady_clock::time_point now);

// What carries out the panel's effects. Called by the dispatch on the dispatching thread, in
// the order of the effects, without the state's lock; no operation may wait for the main
// thread, and a failing one must not keep the next from running.
class PanelEffectSink {
 public:
  virtual ~PanelEffectSink() = default;
  // Window work: create (when missing), place and show the panel window for the opening.
  virtual void show(std::uint64_t open_id, ipc::PanelOpenReason reason) = 0;
  // Window work: bring the panel window forward with the focus; nothing without the window.
  virtual void focus() = 0;
  // Window work: hide the panel window and end the opening.
  virtual void hide(std::uint64_t open_id, ipc::PanelHideReason reason) = 0;
  // Tells the application whether the panel page is visible.
  virtual void set_view_visible(bool visible) = 0;
  // Runs the task off the caller's thread once the delay has passed; nothing waits for it.
  virtual void run_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // Whether another window of the application gained the focus at or after `since` (surface
  // time), or the system's foreground window belongs to this process. Called off the main
  // thread by the blur check.
  virtual bool own_window_focused(Millis since) = 0;
};

class PanelDispatch : public std::enable_shared_from_this<PanelDispatch> {
 public:
  // Reads the surface clock: milliseconds since the surfaces were built.
  using Clock = std::function<Millis()>;

  // The state starts hidden in `mode`; the clock starts now unless one is given.
  static std::shared_ptr<PanelDispatch> create(ipc::PanelMode mode, std::shared_ptr<PanelEffectSink> sink,
                                               Clock clock = {});

  // Applies the event at the current surface time and carries out the effects in order. Never
  // fails.
  void dispatch(const PanelEvent& event);
  // The check started for ScheduleBlurCheck, after its delay: whether one of the application's
  // own windows took the focus since `scheduled_at`, sent on as BlurCheck.
  void blur_check(Millis scheduled_at, std::uint64_t generation);

  // A copy of the state, read under its lock.
  PanelState state() const;
  Millis now() const;

 private:
  PanelDispatch(ipc::PanelMode mode, std::shared_ptr<PanelEffectSink> sink, Clock clock);
  void carry_out(const PanelEffect& effect);

  tavo_core::Guarded<PanelState> state_;
  std::shared_ptr<PanelEffectSink> sink_;
  Clock clock_;
};

// The window side of the panel (built with the panel window itself). Main thread only.
class PanelWindow {
 public:
  virtual ~PanelWindow() = default;
  virtual void show(tavo_shell::App& app, std::uint64_t open_id, ipc::PanelOpenReason reason) = 0;
  virtual void focus(tavo_shell::App& app) = 0;
  virtual void hide(tavo_shell::App& app, std::uint64_t open_id, ipc::PanelHideReason reason) = 0;
};

// What the panel's effects need of the rest of the application besides its window. Any
// thread; no operation waits for the main thread.
class PanelHost {
 public:
  virtual ~PanelHost() = default;
  // Records whether the panel page is visible (and asks for a fresh snapshot).
  virtual void set_view_visible(bool visible) = 0;
  // As PanelEffectSink::own_window_focused.
  virtual bool own_window_focused(Millis since) = 0;
};

// The state machine's event for an event of the surfaces' interface (surface.hpp): Close and
// HideForQuit hide for close and quit; a show or toggle whose reason was never set has none.
std::optional<PanelEvent> panel_event_for(const surface::PanelEvent& event);

// The program's sink: window effects are posted to the shell's main thread (in the order of
// the effects, after the window work posted before them) and run there on the panel window; a
// refused post (no shell, or its loop has ended) drops that effect alone. The blur check's wait
// runs on the async runtime. The shell control and the runtime must outlive the sink.
std::shared_ptr<PanelEffectSink> shell_panel_effects(shell::ShellControl& shell, runtime::Runtime& runtime,
                                                     std::shared_ptr<PanelWindow> window,
                                                     std::shared_ptr<PanelHost> host);

}  // namespace tavo_app::surface::panel
