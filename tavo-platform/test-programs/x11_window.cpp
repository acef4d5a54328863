// A small X client for the probes' tests: one top-level window with the given title, WM_CLASS
// and _NET_WM_PID (its own process id unless told otherwise). Prints the window's id, then
// serves the connection until it is ended.
//
//   tavo_platform_test_window --title TEXT --instance NAME --class NAME [--pid N]

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t result = reply != nullptr ? reply->atom : 0;
  std::free(reply);
  return result;
}

void set(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type, std::uint8_t format,
         const void* data, std::size_t count) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, name, type, format, static_cast<std::uint32_t>(count), data);
}

}  // namespace

int main(int argc, char** argv) {
  std::string title = "window";
  std::string instance = "window";
  std::string klass = "Window";
  std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--title") title = argv[i + 1];
    else if (flag == "--instance") instance = argv[i + 1];
    else if (flag == "--class") klass = argv[i + 1];
    else if (flag == "--pid") pid = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
  }
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  const std::uint32_t values[] = {screen->white_pixel};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 200, 120, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL, values);

  const std::string wm_class = instance + '\0' + klass + '\0';
  set(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wm_class.data(), wm_class.size());
  set(c, w, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8, title.data(), title.size());
  set(c, w, XCB_ATOM_WM_NAME, atom(c, "UTF8_STRING"), 8, title.data(), title.size());
  set(c, w, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, &pid, 1);
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  set(c, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, host, std::strlen(host));
  xcb_map_window(c, w);
  xcb_flush(c);
  std::printf("%u\n", w);
  std::fflush(stdout);
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) std::free(event);
  xcb_disconnect(c);
  return 0;
}
