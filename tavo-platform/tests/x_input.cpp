#include "x_input.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tavo_platform::testing {

bool press_a_key(const std::string& display) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) return false;
  const KeyCode key = XKeysymToKeycode(dpy, XStringToKeysym("a"));
  XTestFakeKeyEvent(dpy, key, True, CurrentTime);
  XTestFakeKeyEvent(dpy, key, False, CurrentTime);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return true;
}

}  // namespace tavo_platform::testing
