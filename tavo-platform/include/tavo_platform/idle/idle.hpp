#pragma once
// The seconds since the user last touched the keyboard or the mouse, from the platform's
// idle-time source: the X11 screen-saver extension, or Mutter's idle monitor on the session
// bus (GNOME on Wayland). Selected once at start and shared; every operation may be called
// from any thread at any time.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavo_platform::idle {

enum class IdleBackendKind {
  GetLastInputInfo,
  CgEventSource,
  X11ScreenSaver,
  MutterIdleMonitor,
  FreedesktopScreenSaver,
  ExtIdleNotify,
  Fixed,
  None,
};
std::string_view debug_name(IdleBackendKind kind);

struct IdleCapability {
  IdleBackendKind backend = IdleBackendKind::None;
  bool available = false;
  std::optional<std::string> detail;
  friend bool operator==(const IdleCapability&, const IdleCapability&) = default;
};
// `IdleCapability { backend: X11ScreenSaver, available: true, detail: None }`.
std::string debug_text(const IdleCapability& capability);

class IdleBackend {
 public:
  virtual ~IdleBackend() = default;
  // Seconds since the last user input; nothing when the platform cannot tell.
  virtual std::optional<double> idle_seconds() const = 0;
  virtual IdleCapability capability() const = 0;
};

// What the selection looks at, read from the process environment by `current`.
struct IdleEnvironment {
  std::optional<std::string> display;          // DISPLAY
  std::optional<std::string> session_type;     // XDG_SESSION_TYPE
  std::optional<std::string> wayland_display;  // WAYLAND_DISPLAY
  // The session bus to ask Mutter on; nothing: the user's session bus.
  std::optional<std::string> session_bus_address;
  static IdleEnvironment current();
};

// On a Wayland session Mutter's idle monitor; otherwise the X11 screen-saver extension, then
// Mutter. When none answers, a source of kind None that never knows the idle time, its detail
// saying what was tried. Logs "idle source" with the chosen capability.
std::shared_ptr<IdleBackend> select_source(const IdleEnvironment& environment);
std::shared_ptr<IdleBackend> select_source();

}  // namespace tavo_platform::idle
