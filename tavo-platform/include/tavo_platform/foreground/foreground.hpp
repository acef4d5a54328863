#pragma once
// The foreground tracker: which application the user works in. The thread `tavo-foreground`
// watches the X server's _NET_ACTIVE_WINDOW, identifies the process behind each newly active
// window (_NET_WM_PID, its executable in /proc, WM_CLASS and the application's .desktop entry
// for the display name), skips the desktop shell's and this application's own windows, and
// keeps the current application with the seconds each application spent in front.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tavo_core/instant.hpp"
#include "tavo_platform/clock.hpp"

namespace tavo_platform::foreground {

struct ForegroundApp {
  std::string bundle_id;  // "linux:" followed by the executable's file name in lower case
  std::string name;       // the display name
  tavo_core::Instant seen_at;  // up to when the application is known to have been in front
  friend bool operator==(const ForegroundApp&, const ForegroundApp&) = default;
};
// `ForegroundApp { bundle_id: "linux:code", name: "Visual Studio Code", seen_at: ... }`.
std::string debug_text(const ForegroundApp& app);

enum class ForegroundBackendKind { WinEventHook, X11ActiveWindow, NsWorkspace, Manual };
enum class UnavailableReason { Wayland, NoDisplay, BackendFailed, NoActiveWindowSupport, Stopped, UnsupportedOs };
std::string_view debug_name(ForegroundBackendKind kind);
std::string_view debug_name(UnavailableReason reason);

struct Active {
  ForegroundBackendKind backend;
  friend bool operator==(const Active&, const Active&) = default;
};
struct Unavailable {
  UnavailableReason reason;
  std::optional<std::string> detail;
  friend bool operator==(const Unavailable&, const Unavailable&) = default;
};
using ForegroundAvailability = std::variant<Active, Unavailable>;
// `Active { backend: X11ActiveWindow }`, `Unavailable { reason: Stopped, detail: None }`.
std::string debug_text(const ForegroundAvailability& availability);

// The outcome of one foreground change.
struct NoWindow {  // no window is in front
  friend bool operator==(const NoWindow&, const NoWindow&) = default;
};
struct OwnProcess {  // a window of this application
  friend bool operator==(const OwnProcess&, const OwnProcess&) = default;
};
struct ShellWindow {  // a window of the desktop shell (panel, desktop, lock screen)
  friend bool operator==(const ShellWindow&, const ShellWindow&) = default;
};
struct NoApp {         // no executable could be found
  friend bool operator==(const NoApp&, const NoApp&) = default;
};
struct App {
  std::string bundle_id;
  std::string name;
  friend bool operator==(const App&, const App&) = default;
};
using ForegroundSample = std::variant<NoWindow, OwnProcess, ShellWindow, NoApp, App>;

// Which application dominated the time since the last ask.
struct Nothing {  // no time was counted
  friend bool operator==(const Nothing&, const Nothing&) = default;
};
using DominantApp = std::variant<App, NoApp, Nothing>;

// What the watch tells about the window in front.
enum class FrontChange {
  changed,  // another window came to the front, or the one in front changed its state, frame or size
  ended,    // the watch stopped or lost the display: nothing more follows
};
// Runs on the thread `tavo-foreground`. It must return quickly (post the work elsewhere) and must
// neither subscribe nor end a subscription, nor let go of the last reference to what holds one.
using FrontListener = std::function<void(FrontChange)>;

// Reports reach the listener while this lives; its destruction waits for a report under way.
class FrontSubscription {
 public:
  virtual ~FrontSubscription() = default;
};

// How the application holds the tracker. Every operation may be called from any thread.
class ForegroundSource {
 public:
  virtual ~ForegroundSource() = default;
  virtual std::optional<ForegroundApp> current_app() const = 0;
  virtual ForegroundAvailability availability() const = 0;
  // The last foreground change found no application.
  virtual bool no_app_in_front() const = 0;
  // This tracker keeps no such texts and always answers none.
  virtual std::optional<std::string> cached_detail(const std::string& app_id) const = 0;
  // Counts the time up to now, then answers and forgets the totals.
  virtual DominantApp take_dominant() = 0;
  // Follows the window manager's reports about the window in front. None when nothing watches
  // it (no display, Wayland, a window manager without _NET_ACTIVE_WINDOW, a watch that ended).
  virtual std::unique_ptr<FrontSubscription> watch_front(FrontListener) { return nullptr; }
};

struct ForegroundConfig {
  std::uint32_t own_pid = 0;
  std::shared_ptr<WallClock> wall;
  std::optional<std::string> display;       // DISPLAY
  std::optional<std::string> session_type;  // XDG_SESSION_TYPE
  // This process, the system clock and the environment's display.
  static ForegroundConfig current();
};

class TrackerState;

class ForegroundTracker final : public ForegroundSource {
 public:
  explicit ForegroundTracker(std::shared_ptr<TrackerState> state);
  ~ForegroundTracker() override;  // stops
  ForegroundTracker(const ForegroundTracker&) = delete;
  ForegroundTracker& operator=(const ForegroundTracker&) = delete;

  std::optional<ForegroundApp> current_app() const override;
  ForegroundAvailability availability() const override;
  bool no_app_in_front() const override;
  std::optional<std::string> cached_detail(const std::string& app_id) const override;
  DominantApp take_dominant() override;
  std::unique_ptr<FrontSubscription> watch_front(FrontListener listener) override;

  // Stops the watching thread; the availability becomes Unavailable {Stopped}. Safe to call
  // more than once; the owner's thread.
  void stop();

  struct Backend;

 private:
  friend std::shared_ptr<ForegroundTracker> start(ForegroundConfig config);
  std::shared_ptr<TrackerState> state_;
  std::unique_ptr<Backend> backend_;
};

// Never fails; a tracker whose thread did not start reports Unavailable (Wayland, NoDisplay,
// NoActiveWindowSupport or BackendFailed) and answers none and Nothing.
std::shared_ptr<ForegroundTracker> start(ForegroundConfig config);

}  // namespace tavo_platform::foreground
