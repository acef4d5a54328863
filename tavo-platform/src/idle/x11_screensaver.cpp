// The X11 screen-saver extension's idle time. Each ask opens its own short connection: a
// connection that the server closed is then never reused, and Xlib's process-wide state is
// touched only by the display's own exit handler.

// Our headers first: Xlib's macros (None, Bool) would break their names.
#include "idle/backends.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <memory>

namespace tavo_platform::idle {
namespace {

// Xlib ends the process when a connection breaks unless the display has an exit handler that
// returns; the call in progress then fails and the display is closed as usual.
void keep_running_on_io_error(Display*, void*) {}

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

DisplayHandle open_display(const std::string& name) {
  DisplayHandle display(XOpenDisplay(name.c_str()));
  if (display) XSetIOErrorExitHandler(display.get(), keep_running_on_io_error, nullptr);
  return display;
}

std::optional<double> query_idle_seconds(Display* display) {
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) return std::nullopt;
  std::optional<double> seconds;
  if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0) {
    seconds = static_cast<double>(info->idle) / 1000.0;
  }
  XFree(info);
  return seconds;
}

class X11ScreenSaverIdle final : public IdleBackend {
 public:
  explicit X11ScreenSaverIdle(std::string display) : display_(std::move(display)) {}

  std::optional<double> idle_seconds() const override {
    const DisplayHandle display = open_display(display_);
    if (!display) return std::nullopt;
    return query_idle_seconds(display.get());
  }
  IdleCapability capability() const override { return {IdleBackendKind::X11ScreenSaver, true, std::nullopt}; }

 private:
  std::string display_;
};

}  // namespace

tavo_core::Result<std::shared_ptr<IdleBackend>, std::string> open_x11_screensaver(const std::string& display_name) {
  const DisplayHandle display = open_display(display_name);
  if (!display) return tavo_core::err("cannot open display " + display_name);
  int event_base = 0;
  int error_base = 0;
  if (XScreenSaverQueryExtension(display.get(), &event_base, &error_base) == 0) {
    return tavo_core::err("the display has no MIT-SCREEN-SAVER extension");
  }
  if (!query_idle_seconds(display.get())) return tavo_core::err("the screen-saver extension gives no idle time");
  return std::shared_ptr<IdleBackend>(std::make_shared<X11ScreenSaverIdle>(display_name));
}

}  // namespace tavo_platform::idle
