#pragma once
// Whether a window manager runs on the test's display: stacking and frames need one.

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

}  // namespace tavo_app::testing
