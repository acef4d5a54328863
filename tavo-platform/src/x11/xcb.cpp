#include "x11/xcb.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace tavo_platform::x11 {
namespace {

template <class T>
struct FreeReply {
  void operator()(T* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

}  // namespace

std::optional<Connection> Connection::open(const std::string& display) {
  int screen_number = 0;
  xcb_connection_t* raw = xcb_connect(display.c_str(), &screen_number);
  // xcb_connect always answers with a connection object; an unusable one carries the error.
  if (xcb_connection_has_error(raw) != 0) {
    xcb_disconnect(raw);
    return std::nullopt;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(raw));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    xcb_disconnect(raw);
    return std::nullopt;
  }
  return Connection(raw, screens.data->root);
}

xcb_atom_t Connection::atom(std::string_view name) const {
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      get(), xcb_intern_atom(get(), 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  if (!reply) return XCB_ATOM_NONE;
  return reply->atom;
}

std::optional<std::string> Connection::property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                                std::uint8_t format, std::uint32_t max_bytes) const {
  if (window == XCB_WINDOW_NONE || name == XCB_ATOM_NONE) return std::nullopt;
  xcb_generic_error_t* error = nullptr;
  const Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(get(), xcb_get_property(get(), 0, window, name, type, 0, max_bytes / 4), &error));
  std::free(error);
  if (!reply || reply->type == XCB_ATOM_NONE || reply->format != format) return std::nullopt;
  if (type != XCB_ATOM_ANY && reply->type != type) return std::nullopt;
  const int length = xcb_get_property_value_length(reply.get());
  if (length < 0) return std::nullopt;
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<std::size_t>(length));
}

std::optional<std::vector<std::uint32_t>> Connection::cardinals(xcb_window_t window, xcb_atom_t name,
                                                                xcb_atom_t type) const {
  const auto bytes = property(window, name, type, 32);
  if (!bytes) return std::nullopt;
  std::vector<std::uint32_t> values(bytes->size() / 4);
  std::memcpy(values.data(), bytes->data(), values.size() * 4);
  return values;
}

std::optional<xcb_window_t> Connection::active_window(xcb_atom_t net_active_window) const {
  const auto values = cardinals(root_, net_active_window, XCB_ATOM_WINDOW);
  if (!values || values->empty() || values->front() == XCB_WINDOW_NONE) return std::nullopt;
  return values->front();
}

std::uint32_t Connection::local_pid(xcb_window_t window) const {
  const auto pid = cardinals(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
  if (!pid || pid->empty()) return 0;
  // A process id means something only on the machine the client runs on.
  if (const auto machine = property(window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, 1024)) {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return 0;
    const std::string name(machine->c_str());  // the property may end in a NUL
    if (name != host) return 0;
  }
  return pid->front();
}

}  // namespace tavo_platform::x11
