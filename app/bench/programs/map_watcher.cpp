// The end point of the panel-open benchmark for both sides: watches the X server's root window
// and writes "mapped <µs> <pid>" (wall clock, µs since the epoch, and the _NET_WM_PID of the
// window's client, 0 when it has none) for every top-level window the server maps, so the
// panel and the bare window are timed by the same event. Writes "ready" once it watches.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

long long wall_microseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

xcb_atom_t atom(xcb_connection_t* x, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t found = reply->atom;
  std::free(reply);
  return found;
}

std::uint32_t pid_of(xcb_connection_t* x, xcb_window_t window, xcb_atom_t net_wm_pid) {
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(x, xcb_get_property(x, 0, window, net_wm_pid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
  if (!reply) return 0;
  std::uint32_t pid = 0;
  if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
    std::memcpy(&pid, xcb_get_property_value(reply), sizeof pid);
  }
  std::free(reply);
  return pid;
}

}  // namespace

int main() {
  int screen_number = 0;
  xcb_connection_t* x = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(x)) return std::puts("failed no X server"), 1;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&screens);
  const xcb_window_t root = screens.data->root;
  const xcb_atom_t net_wm_pid = atom(x, "_NET_WM_PID");
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // Checked, so that "ready" means the server takes the mask.
  if (xcb_generic_error_t* error = xcb_request_check(x, xcb_change_window_attributes_checked(x, root, XCB_CW_EVENT_MASK, &mask))) {
    std::free(error);
    return std::puts("failed to watch the root window"), 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  while (xcb_generic_event_t* event = xcb_wait_for_event(x)) {
    if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
      const long long at = wall_microseconds();
      const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
      std::printf("mapped %lld %u\n", at, pid_of(x, mapped->window, net_wm_pid));
      std::fflush(stdout);
    }
    std::free(event);
  }
  xcb_disconnect(x);
  return 0;
}
