#pragma once
// Small XCB helpers for the probes that read window properties. XCB hands errors back as
// values and keeps no process-wide handlers, so a vanished window or a lost server is an
// ordinary answer here, never the end of the process. One connection per thread.

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo_platform::x11 {

class Connection {
 public:
  // Nothing when the display cannot be reached.
  static std::optional<Connection> open(const std::string& display);
  Connection(Connection&&) noexcept = default;
  Connection& operator=(Connection&&) noexcept = default;

  xcb_connection_t* get() const { return connection_.get(); }
  xcb_window_t root() const { return root_; }
  bool broken() const { return xcb_connection_has_error(connection_.get()) != 0; }

  xcb_atom_t atom(std::string_view name) const;  // XCB_ATOM_NONE when the server does not answer

  // The property's raw value when it has that type (XCB_ATOM_ANY for any) and format;
  // nothing when it is absent or the window is gone. At most `max_bytes` are read.
  std::optional<std::string> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, std::uint8_t format,
                                      std::uint32_t max_bytes = 64 * 1024) const;
  // A 32-bit property as its values.
  std::optional<std::vector<std::uint32_t>> cardinals(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const;
  // The window in _NET_ACTIVE_WINDOW of the root; nothing when none is in front.
  std::optional<xcb_window_t> active_window(xcb_atom_t net_active_window) const;
  // _NET_WM_PID when the window's WM_CLIENT_MACHINE names this host (or is absent); else 0.
  std::uint32_t local_pid(xcb_window_t window) const;

 private:
  struct Closer {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
  };
  Connection(xcb_connection_t* connection, xcb_window_t root) : connection_(connection), root_(root) {}
  std::unique_ptr<xcb_connection_t, Closer> connection_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
};

}  // namespace tavo_platform::x11
