#pragma once
// The application object of the shell: windows by label, events to pages, work posted to
// the main thread, and the exit with a code. It lives on the main thread's stack for the
// run of the event loop and is used on the main thread only. Other threads keep the shared
// handle of main_thread() instead, which refuses work once the loop has ended.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"
#include "tavo_shell/main_thread.hpp"
#include "tavo_shell/window.hpp"

namespace tavo_shell {

class Plugin;

// How the process was started: its arguments (program path first) and working folder.
struct StartInfo {
  std::vector<std::string> args;
  std::string working_dir;
};

enum class RunEventKind {
  ready,           // the set-up hook has run and the loop is about to start
  exit_requested,  // request_exit was called, or the last window went away (no code)
  exit,            // the loop has ended; the process ends after the exit handlers
  window_event,
  events_cleared,  // the loop has handled a batch of events (window events, a new window) and is about to wait
};

struct RunEvent {
  RunEvent() = default;
  explicit RunEvent(RunEventKind k) : kind(k) {}

  RunEventKind kind = RunEventKind::ready;
  std::optional<int> exit_code;  // exit_requested: the code of an explicit request
  bool prevent_exit = false;     // exit_requested: set to keep running
  WindowEvent window;            // window_event
};

class App {
 public:
  struct Impl;
  explicit App(Impl* impl) : impl_(impl) {}

  const StartInfo& start_info() const;
  bool automation() const;  // the web views are driven by WebDriver

  // Windows (main thread).
  tavo_core::Result<void, std::string> create_window(const WindowConfig& config);
  bool has_window(std::string_view label) const;
  std::vector<std::string> window_labels() const;
  bool show(std::string_view label);
  bool hide(std::string_view label);
  bool focus(std::string_view label);
  bool unminimize(std::string_view label);
  bool close(std::string_view label);  // as if the user closed it (close_requested first)
  bool destroy(std::string_view label);
  bool set_size(std::string_view label, Size size);
  bool set_position(std::string_view label, Position position);
  bool set_title(std::string_view label, std::string_view title);
  // On X11 the window's _GTK_THEME_VARIANT, which the window manager draws its frame by;
  // false where the session has no such hint or the window is missing.
  bool set_theme(std::string_view label, std::optional<WindowTheme> theme);
  bool navigate(std::string_view label, std::string_view url);  // asset path or full address
  std::optional<Size> size(std::string_view label) const;
  std::optional<Position> position(std::string_view label) const;
  std::optional<bool> is_visible(std::string_view label) const;
  std::optional<bool> is_focused(std::string_view label) const;
  std::optional<std::string> url(std::string_view label) const;  // the page's current address
  std::optional<WindowFlags> window_flags(std::string_view label) const;
  bool unmaximize(std::string_view label);
  // The window's geometry in physical pixels: its scale factor, its inner size (the page's
  // area), its outer size (with the window manager's frame; the inner size where the window
  // manager reports no frame) and the monitor it is on.
  std::optional<double> scale_factor(std::string_view label) const;
  std::optional<Size> inner_size(std::string_view label) const;
  std::optional<Size> outer_size(std::string_view label) const;
  std::optional<MonitorInfo> current_monitor(std::string_view label) const;
  // Requests: the inner size (physical), the smallest inner size the user can give the window
  // (logical) and the place of the frame's top left corner (physical).
  bool set_inner_size(std::string_view label, Size size);
  bool set_min_inner_size(std::string_view label, Size size);
  bool set_outer_position(std::string_view label, Position position);
  // The monitor under the mouse pointer, and the primary one (the first when none is marked).
  std::optional<MonitorInfo> pointer_monitor() const;
  std::optional<MonitorInfo> primary_monitor() const;
  // Shows the window without giving it the keyboard focus.
  bool show_inactive(std::string_view label);
  bool set_keep_above(std::string_view label, bool above);
  bool set_skip_taskbar(std::string_view label, bool skip);
  bool set_all_workspaces(std::string_view label, bool all);
  // Calls fn once when the window comes on the screen (WindowFlags::mapped: the window manager
  // has framed and mapped it) or when the timeout has passed, whichever is first; at once when
  // it is on the screen already. A window destroyed first never calls it; without the window,
  // false and fn is dropped. Main thread only; fn runs there too.
  bool when_mapped(std::string_view label, std::function<void(App&)> fn, std::chrono::milliseconds timeout);

  // Monitors (main thread): every monitor in the display's order; the one at a physical
  // point; the primary one (none when the display names none); the pointer's physical place.
  std::vector<MonitorArea> monitors() const;
  std::optional<MonitorArea> monitor_at(Position point) const;
  std::optional<MonitorArea> primary_monitor_area() const;
  std::optional<Position> cursor_position() const;
  // Called on the main thread whenever a monitor comes, goes or changes its size or place.
  void on_monitors_changed(std::function<void()> handler);

  // Writes a PNG of what the window's page shows; calls done on the main thread.
  void snapshot_png(std::string_view label, std::string path, std::function<void(tavo_core::Result<void, std::string>)> done);

  // Events to pages: every window whose page on the asset origin listens to the event gets
  // the payload (JSON text), soon (through the main-thread handle).
  void emit(std::string_view event, std::string payload_json);
  void emit_to(std::string_view label, std::string_view event, std::string payload_json);
  // Native listeners of events emitted by pages or by emit; called on the main thread.
  void listen(std::string event, std::function<void(const std::string& payload_json)> handler);

  // Runs the function on the main thread, soon, after the work posted before it.
  void post(std::function<void()> fn);
  bool on_main_thread() const;
  // Asks the loop to end with the code; the exit_requested handlers may prevent it.
  void request_exit(int code);
  // The handle that other threads keep: it outlives this object and refuses work once the
  // loop has ended.
  MainThreadPtr main_thread() const;

  // The plugin registered under the type, or nothing.
  template <class P>
  std::shared_ptr<P> plugin() const {
    for (const auto& p : plugins()) {
      if (auto typed = std::dynamic_pointer_cast<P>(p)) return typed;
    }
    return nullptr;
  }
  const std::vector<std::shared_ptr<Plugin>>& plugins() const;

  Impl& impl() const { return *impl_; }

 private:
  Impl* impl_;
};

}  // namespace tavo_shell
