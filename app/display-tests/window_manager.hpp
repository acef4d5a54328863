#pragma once
// Whether a window manager runs on the test's display and manages a window: stacking, frames
// and activation need one.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tavo_app::testing {

// A window manager announces itself on the root window.
inline bool window_manager_running() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  bool found = false;
  if (check != 0) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                           &after, &data) == Success && data) {
      found = items == 1;
      XFree(data);
    }
  }
  XCloseDisplay(display);
  return found;
}

// Whether the window manager has taken the window on (it is in the root's client list): it drops
// a request about a window that it does not manage yet, so a test waits for this first.
inline bool window_managed(Display* display, Window window) {
  XSync(display, False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 4096,
                         False, XA_WINDOW, &type, &format, &items, &after, &data) != Success) {
    return false;
  }
  bool found = false;
  if (data && format == 32) {
    const auto* ids = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < items && !found; ++i) found = ids[i] == window;
  }
  if (data) XFree(data);
  return found;
}

}  // namespace tavo_app::testing
