#include "tavo_shell/desktop.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "app_impl.hpp"

namespace tavo_shell::desktop {

namespace {

// Up to 64 pixels counts as a frame; more is a window manager's odd answer.
constexpr int kMaxFrameOffset = 64;

struct Rect {
  long x = 0;
  long y = 0;
  long width = 0;
  long height = 0;
  bool contains(long px, long py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

Display* x_display(const App& app) {
  GdkDisplay* display = gdk_display_get_default();
  (void)app;
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return gdk_x11_display_get_xdisplay(display);
}

// Every X request below may name a window that has just gone: its error is ignored, never fatal.
class ErrorTrap {
 public:
  ErrorTrap() : display_(gdk_display_get_default()) { gdk_x11_display_error_trap_push(display_); }
  ~ErrorTrap() { gdk_x11_display_error_trap_pop_ignored(display_); }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

 private:
  GdkDisplay* display_;
};

// The 32-bit items of a property (atoms, windows, cardinals); empty when it is missing.
std::vector<unsigned long> long_property(Display* dpy, Window window, const char* name, Atom type) {
  std::vector<unsigned long> values;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(dpy, name, False);
  if (XGetWindowProperty(dpy, window, property, 0, 1024, False, type, &actual, &format, &count, &after, &data) !=
      Success) {
    return values;
  }
  if (data && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    values.assign(items, items + count);
  }
  if (data) XFree(data);
  return values;
}

bool has_atom(Display* dpy, const std::vector<unsigned long>& atoms, const char* name) {
  const Atom wanted = XInternAtom(dpy, name, False);
  return std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
}

double display_scale() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  return monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
}

Rect intersect(const Rect& a, const Rect& b) {
  const long left = std::max(a.x, b.x);
  const long top = std::max(a.y, b.y);
  const long right = std::min(a.x + a.width, b.x + b.width);
  const long bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return Rect{a.x, a.y, 0, 0};
  return Rect{left, top, right - left, bottom - top};
}

// The free area of the current desktop (_NET_WORKAREA), where the window manager says it.
std::optional<Rect> desktop_work_area(Display* dpy, Window root) {
  const auto current = long_property(dpy, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
  const auto areas = long_property(dpy, root, "_NET_WORKAREA", XA_CARDINAL);
  const std::size_t index = current.empty() ? 0 : current[0];
  if (areas.size() < (index + 1) * 4) return std::nullopt;
  return Rect{static_cast<long>(areas[index * 4]), static_cast<long>(areas[index * 4 + 1]),
              static_cast<long>(areas[index * 4 + 2]), static_cast<long>(areas[index * 4 + 3])};
}

std::vector<Monitor> x11_monitors(Display* dpy) {
  std::vector<Monitor> out;
  const Window root = DefaultRootWindow(dpy);
  int count = 0;
  XRRMonitorInfo* infos = XRRGetMonitors(dpy, root, True, &count);
  if (!infos) return out;
  const auto work = desktop_work_area(dpy, root);
  const double scale = display_scale();
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& info = infos[i];
    Monitor m;
    if (char* name = XGetAtomName(dpy, info.name)) {
      m.name = std::string(name);
      XFree(name);
    }
    m.x = info.x;
    m.y = info.y;
    m.width = static_cast<std::uint32_t>(std::max(0, info.width));
    m.height = static_cast<std::uint32_t>(std::max(0, info.height));
    const Rect whole{info.x, info.y, info.width, info.height};
    const Rect free = work ? intersect(whole, *work) : whole;
    m.work_x = static_cast<std::int32_t>(free.x);
    m.work_y = static_cast<std::int32_t>(free.y);
    m.work_width = static_cast<std::uint32_t>(free.width);
    m.work_height = static_cast<std::uint32_t>(free.height);
    m.scale = scale;
    m.primary = info.primary != 0;
    out.push_back(std::move(m));
  }
  XRRFreeMonitors(infos);
  return out;
}

std::vector<Monitor> toolkit_monitors() {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    GdkRectangle free;
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &free);
    const int s = gdk_monitor_get_scale_factor(monitor);
    Monitor m;
    if (const char* model = gdk_monitor_get_model(monitor); model && *model) m.name = std::string(model);
    m.x = area.x * s;
    m.y = area.y * s;
    m.width = static_cast<std::uint32_t>(std::max(0, area.width * s));
    m.height = static_cast<std::uint32_t>(std::max(0, area.height * s));
    m.work_x = free.x * s;
    m.work_y = free.y * s;
    m.work_width = static_cast<std::uint32_t>(std::max(0, free.width * s));
    m.work_height = static_cast<std::uint32_t>(std::max(0, free.height * s));
    m.scale = s;
    m.primary = gdk_monitor_is_primary(monitor) != FALSE;
    out.push_back(std::move(m));
  }
  return out;
}

// The window's client rectangle on the root window.
std::optional<Rect> root_rect(Display* dpy, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(dpy, window, &attributes)) return std::nullopt;
  int x = 0;
  int y = 0;
  Window child = None;
  if (!XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &x, &y, &child)) return std::nullopt;
  return Rect{x, y, attributes.width, attributes.height};
}

const Monitor* monitor_at(const std::vector<Monitor>& list, long px, long py) {
  for (const auto& m : list) {
    if (Rect{m.x, m.y, m.width, m.height}.contains(px, py)) return &m;
  }
  return nullptr;
}

}  // namespace

bool x11_display(const App& app) { return x_display(app) != nullptr; }

std::vector<Monitor> monitors(const App& app) {
  if (Display* dpy = x_display(app)) {
    ErrorTrap trap;
    auto list = x11_monitors(dpy);
    if (!list.empty()) return list;
  }
  return toolkit_monitors();
}

std::optional<Position> pointer_position(const App&) {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  const double s = display_scale();
  return Position{static_cast<int>(std::lround(x * s)), static_cast<int>(std::lround(y * s))};
}

bool show_without_activation(App& app, std::string_view label) {
  auto* w = app.impl().find(label);
  if (!w) return false;
  GtkWindow* window = GTK_WINDOW(w->window);
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_widget_show(w->window);
  gtk_window_set_keep_above(window, TRUE);
  // On every virtual desktop, so that it is on the one the user is on.
  gtk_window_stick(window);
  return true;
}

Position frame_offset(const App& app, std::string_view label) {
  auto* w = app.impl().find(label);
  if (!w) return Position{};
  GdkWindow* gdk_window = gtk_widget_get_window(w->window);
  if (!gdk_window || !gtk_widget_get_mapped(w->window)) return Position{};
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gdk_window, &x, &y);
  const int s = gdk_window_get_scale_factor(gdk_window);
  auto part = [s](int value) { return value >= 0 && value * s <= kMaxFrameOffset ? value * s : 0; };
  return Position{part(x - frame.x), part(y - frame.y)};
}

std::optional<double> scale_factor(const App& app, std::string_view label) {
  auto* w = app.impl().find(label);
  if (!w) return std::nullopt;
  return gtk_widget_get_scale_factor(w->window);
}

std::optional<Position> foreground_centre(const App& app) {
  Display* dpy = x_display(app);
  if (!dpy) return std::nullopt;
  ErrorTrap trap;
  const auto active = long_property(dpy, DefaultRootWindow(dpy), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  if (active.empty() || active[0] == None) return std::nullopt;
  const auto rect = root_rect(dpy, active[0]);
  if (!rect) return std::nullopt;
  return Position{static_cast<int>(rect->x + rect->width / 2), static_cast<int>(rect->y + rect->height / 2)};
}

std::optional<bool> foreground_fills_monitor_at(const App& app, Position point) {
  Display* dpy = x_display(app);
  if (!dpy) return std::nullopt;
  ErrorTrap trap;
  const Window root = DefaultRootWindow(dpy);
  const auto active = long_property(dpy, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
  if (active.empty() || active[0] == None) return false;
  const Window front = active[0];
  for (const auto& [label, w] : app.impl().windows) {
    GdkWindow* gdk_window = gtk_widget_get_window(w->window);
    if (gdk_window && GDK_IS_X11_WINDOW(gdk_window) && gdk_x11_window_get_xid(gdk_window) == front) return false;
  }
  const auto pid = long_property(dpy, front, "_NET_WM_PID", XA_CARDINAL);
  if (!pid.empty() && pid[0] == static_cast<unsigned long>(::getpid())) return false;
  const auto types = long_property(dpy, front, "_NET_WM_WINDOW_TYPE", XA_ATOM);
  if (has_atom(dpy, types, "_NET_WM_WINDOW_TYPE_DESKTOP") || has_atom(dpy, types, "_NET_WM_WINDOW_TYPE_DOCK")) {
    return false;
  }
  const auto front_rect = root_rect(dpy, front);
  if (!front_rect) return false;
  const auto list = x11_monitors(dpy);
  const Monitor* front_monitor =
      monitor_at(list, front_rect->x + front_rect->width / 2, front_rect->y + front_rect->height / 2);
  const Monitor* own_monitor = monitor_at(list, point.x, point.y);
  if (!front_monitor || front_monitor != own_monitor) return false;
  const auto states = long_property(dpy, front, "_NET_WM_STATE", XA_ATOM);
  if (has_atom(dpy, states, "_NET_WM_STATE_FULLSCREEN")) return true;
  const bool maximized =
      has_atom(dpy, states, "_NET_WM_STATE_MAXIMIZED_VERT") && has_atom(dpy, states, "_NET_WM_STATE_MAXIMIZED_HORZ");
  const auto frame = long_property(dpy, front, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  const bool framed = std::any_of(frame.begin(), frame.end(), [](unsigned long v) { return v > 0; });
  const Monitor& m = *front_monitor;
  const bool covers = front_rect->x <= m.x && front_rect->y <= m.y &&
                      front_rect->x + front_rect->width >= m.x + static_cast<long>(m.width) &&
                      front_rect->y + front_rect->height >= m.y + static_cast<long>(m.height);
  return covers && !maximized && !framed;
}

}  // namespace tavo_shell::desktop
