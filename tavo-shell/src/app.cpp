#include <cairo.h>
#include <gdk/gdkx.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "app_impl.hpp"
#include "tavo_core/log.hpp"
#include "window_factory.hpp"

namespace tavo_shell {

namespace {

// GDK's monitor geometry is in logical pixels; the report is in physical ones.
MonitorInfo monitor_info(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  MonitorInfo info;
  info.scale = gdk_monitor_get_scale_factor(monitor);
  info.width = area.width * info.scale;
  info.height = area.height * info.scale;
  info.x = area.x * info.scale;
  info.y = area.y * info.scale;
  // On X11 the model is the RandR output's name, the connector the monitor hangs on.
  const char* model = gdk_monitor_get_model(monitor);
  if (model && *model) info.name = model;
  return info;
}

// The small windows' monitor name: connector, logical size and physical place.
std::string area_name(const MonitorInfo& info) {
  return fmt::format("{}:{}x{}@{},{}", info.name.value_or(""), std::llround(info.width / info.scale),
                     std::llround(info.height / info.scale), std::llround(info.x), std::llround(info.y));
}

MonitorArea monitor_area(GdkMonitor* monitor) {
  GdkRectangle area;
  GdkRectangle work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  // GDK speaks logical pixels; the placement works in physical ones.
  MonitorArea out;
  out.name = area_name(monitor_info(monitor));
  out.position = Position{area.x * scale, area.y * scale};
  out.size = Size{area.width * scale, area.height * scale};
  out.work_position = Position{work.x * scale, work.y * scale};
  out.work_size = Size{work.width * scale, work.height * scale};
  out.scale = scale;
  return out;
}

// Re-encodes the payload, so that only well-formed JSON is ever placed into page script; the
// keys keep the order the payload was written in.
std::optional<std::string> canonical_json(const std::string& text) {
  auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

WindowState* App::Impl::find(std::string_view label) const {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second.get();
}

void App::Impl::dispatch_run_event(RunEvent& event) {
  for (const auto& p : plugins) p->on_run_event(app, event);
  if (run_handler) run_handler(app, event);
}

void App::Impl::dispatch_window_event(WindowEvent& event) {
  if (loop_ended) return;
  if (window_handler) window_handler(app, event);
  RunEvent run{RunEventKind::window_event};
  run.window = event;
  dispatch_run_event(run);
  event.prevent_close = event.prevent_close || run.window.prevent_close;
  schedule_events_cleared();
}

void App::Impl::handle_exit_request(std::optional<int> code) {
  if (loop_ended || exit_code) return;
  RunEvent event{RunEventKind::exit_requested};
  event.exit_code = code;
  dispatch_run_event(event);
  if (event.prevent_exit) return;
  exit_code = code.value_or(0);
  if (loop) g_main_loop_quit(loop);
}

void App::Impl::schedule_events_cleared() {
  if (events_cleared_pending || loop_ended) return;
  events_cleared_pending = true;
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<App::Impl*>(data);
        self->events_cleared_pending = false;
        if (self->loop_ended) return G_SOURCE_REMOVE;
        RunEvent event{RunEventKind::events_cleared};
        self->dispatch_run_event(event);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void App::Impl::deliver_event(WindowState& w, std::string_view event, const std::string& payload_json) {
  // Only pages of the asset origin get events, and only those they listen to.
  if (!is_asset_url(w.committed_uri) || !w.listened.count(event)) return;
  const std::string script =
      fmt::format("window.__tavoShellDeliver && window.__tavoShellDeliver({}, {});", json_string(event), payload_json);
  webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void App::Impl::emit_local(std::string_view target_label, std::string_view event, const std::string& payload_json) {
  auto canonical = canonical_json(payload_json);
  if (!canonical) {
    tavo_core::log::warn(kLogTarget, "event {} dropped: its payload is no JSON", event);
    return;
  }
  for (auto& [label, w] : windows) {
    if (target_label.empty() || label == target_label) deliver_event(*w, event, *canonical);
  }
  if (target_label.empty()) {
    auto [from, to] = native_listeners.equal_range(std::string(event));
    std::vector<std::function<void(const std::string&)>> handlers;
    for (auto it = from; it != to; ++it) handlers.push_back(it->second);
    for (auto& h : handlers) h(*canonical);
  }
}

const StartInfo& App::start_info() const { return impl_->start; }
bool App::automation() const { return impl_->automation; }
const std::vector<std::shared_ptr<Plugin>>& App::plugins() const { return impl_->plugins; }

tavo_core::Result<void, std::string> App::create_window(const WindowConfig& config) {
  return tavo_shell::create_window(*impl_, config);
}

bool App::has_window(std::string_view label) const { return impl_->find(label) != nullptr; }

std::vector<std::string> App::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& label : impl_->creation_order)
    if (impl_->find(label)) labels.push_back(label);
  return labels;
}

bool App::show(std::string_view label) {
  auto* w = impl_->find(label);
  if (!w) return false;
  gtk_widget_show(w->window);
  return true;
}

bool App::hide(std::string_view label) {
  auto* w = impl_->find(label);
  if (!w) return false;
  gtk_widget_hide(w->window);
  return true;
}

bool App::focus(std::string_view label) {
  auto* w = impl_->find(label);
  if (!w) return false;
  gtk_window_present(GTK_WINDOW(w->window));
  return true;
}

bool App::unminimize(std::string_view label) {
  auto* w = impl_->find(label);
  if (!w) return false;
  gtk_window_deiconify(GTK_WINDOW(w->window));
  return true;
}

bool App::close(std::string_view label) {
  auto* w = impl_->find(label);
  if (!w) return false;
  // Goes through delete-event, like a click on the window's close button.
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  GdkWindow* gdk_window = gtk_widget_get_window(w->window);
  event->any.window = gdk_window ? GDK_WINDOW(g_object_ref(gdk_window)) : nullptr;
  event->any.send_event = TRUE;
  gboolean handled = FALSE;
  g_signal_emit_by_name(w->window, "delete-event", event, &handled);
  gdk_event_free(event);
  if (!handled) gtk_widget_destroy(w->window);
  return true;
}

bool App::destroy(std::string_view label) {
  auto* w = impl_->find(label);
  if (!w) return false;
  gtk_widget_destroy(w->window);
  return true;
}

bool App::set_size(std::string_view label, Size size) {
  auto* w = impl_->find(label);
  if (!w || size.width <= 0 || size.height <= 0) return false;
  gtk_window_resize(GTK_WINDOW(w->window), size.width, size.height);
  return true;
}

bool App::set_position(std::string_view label, Position position) {
  auto* w = impl_->find(label);
  if (!w) return false;
  gtk_window_move(GTK_WINDOW(w->window), position.x, position.y);
  return true;
}

bool App::set_title(std::string_view label, std::string_view title) {
  auto* w = impl_->find(label);
  if (!w) return false;
  gtk_window_set_title(GTK_WINDOW(w->window), std::string(title).c_str());
  return true;
}

bool App::set_theme(std::string_view label, std::optional<WindowTheme> theme) {
  auto* w = impl_->find(label);
  if (!w) return false;
  gtk_widget_realize(w->window);
  GdkWindow* gdk_window = gtk_widget_get_window(w->window);
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return false;
  const char* variant = !theme ? nullptr : *theme == WindowTheme::dark ? "dark" : "light";
  gdk_x11_window_set_theme_variant(gdk_window, const_cast<char*>(variant));
  return true;
}

bool App::navigate(std::string_view label, std::string_view url) {
  auto* w = impl_->find(label);
  if (!w) return false;
  load_url(*w, url);
  return true;
}

std::optional<Size> App::size(std::string_view label) const {
  auto* w = impl_->find(label);
  if (!w) return std::nullopt;
  Size s;
  gtk_window_get_size(GTK_WINDOW(w->window), &s.width, &s.height);
  return s;
}

std::optional<Position> App::position(std::string_view label) const {
  auto* w = impl_->find(label);
  if (!w) return std::nullopt;
  Position p;
  gtk_window_get_position(GTK_WINDOW(w->window), &p.x, &p.y);
  return p;
}

std::optional<bool> App::is_visible(std::string_view label) const {
  auto* w = impl_->find(label);
  if (!w) return std::nullopt;
  return gtk_widget_get_visible(w->window) != FALSE;
}

std::optional<bool> App::is_focused(std::string_view label) const {
  auto* w = impl_->find(label);
  if (!w) return std::nullopt;
  return gtk_window_is_active(GTK_WINDOW(w->window)) != FALSE;
}

std::optional<std::string> App::url(std::string_view label) const {
  auto* w = impl_->find(label);
  if (!w) return std::nullopt;
  const char* uri = webkit_web_view_get_uri(w->view);
  return std::string(uri ? uri : "");
}

namespace {

GdkWindow* realized(const WindowState* w) { return w ? gtk_widget_get_window(w->window) : nullptr; }

// Physical pixels into GTK's logical ones, at least 1.
int logical(int physical, int scale) { return std::max(1, static_cast<int>(std::lround(double(physical) / scale))); }

}  // namespace

std::optional<double> App::scale_factor(std::string_view label) const {
  auto* w = impl_->find(label);
  if (!w) return std::nullopt;
  return gtk_widget_get_scale_factor(w->window);
}

std::optional<Size> App::inner_size(std::string_view label) const {
  auto* w = impl_->find(label);
  if (!w) return std::nullopt;
  const int scale = gtk_widget_get_scale_factor(w->window);
  Size s;
  gtk_window_get_size(GTK_WINDOW(w->window), &s.width, &s.height);
  return Size{s.width * scale, s.height * scale};
}

std::optional<Size> App::outer_size(std::string_view label) const {
  auto* w = impl_->find(label);
  GdkWindow* gdk_window = realized(w);
  if (!gdk_window) return std::nullopt;
  const int scale = gtk_widget_get_scale_factor(w->window);
  // The frame extents come from the window manager (_NET_FRAME_EXTENTS); without one they
  // are the window's own rectangle.
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  Size inner;
  gtk_window_get_size(GTK_WINDOW(w->window), &inner.width, &inner.height);
  // A frame smaller than the content is a report from before the window was mapped.
  return Size{std::max(frame.width, inner.width) * scale, std::max(frame.height, inner.height) * scale};
}

std::optional<MonitorInfo> App::current_monitor(std::string_view label) const {
  auto* w = impl_->find(label);
  GdkWindow* gdk_window = realized(w);
  if (!gdk_window) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(w->window), gdk_window);
  if (!monitor) return std::nullopt;
  return monitor_info(monitor);
}

bool App::set_inner_size(std::string_view label, Size size) {
  auto* w = impl_->find(label);
  if (!w || size.width <= 0 || size.height <= 0) return false;
  const int scale = gtk_widget_get_scale_factor(w->window);
  gtk_window_resize(GTK_WINDOW(w->window), logical(size.width, scale), logical(size.height, scale));
  return true;
}

bool App::set_min_inner_size(std::string_view label, Size size) {
  auto* w = impl_->find(label);
  if (!w || size.width <= 0 || size.height <= 0) return false;
  GdkGeometry hints{};
  hints.min_width = size.width;
  hints.min_height = size.height;
  gtk_window_set_geometry_hints(GTK_WINDOW(w->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  return true;
}

bool App::set_outer_position(std::string_view label, Position position) {
  auto* w = impl_->find(label);
  if (!w) return false;
  const int scale = gtk_widget_get_scale_factor(w->window);
  // With the default north-west gravity the window manager puts the frame's corner here.
  gtk_window_move(GTK_WINDOW(w->window), static_cast<int>(std::lround(double(position.x) / scale)),
                  static_cast<int>(std::lround(double(position.y) / scale)));
  return true;
}

std::optional<WindowFlags> App::window_flags(std::string_view label) const {
  auto* w = impl_->find(label);
  if (!w) return std::nullopt;
  WindowFlags flags;
  flags.visible = gtk_widget_get_visible(w->window) != FALSE;
  flags.mapped = w->on_screen;
  if (GdkWindow* gdk_window = gtk_widget_get_window(w->window)) {
    const GdkWindowState state = gdk_window_get_state(gdk_window);
    flags.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    flags.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    flags.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  }
  return flags;
}

bool App::unmaximize(std::string_view label) {
  auto* w = impl_->find(label);
  if (!w) return false;
  gtk_window_unmaximize(GTK_WINDOW(w->window));
  return true;
}

std::optional<MonitorInfo> App::pointer_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  if (!monitor) return std::nullopt;
  return monitor_info(monitor);
}

std::optional<MonitorInfo> App::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  return monitor_info(monitor);
}

bool App::show_inactive(std::string_view label) {
  auto* w = impl_->find(label);
  if (!w) return false;
  GtkWindow* window = GTK_WINDOW(w->window);
  const gboolean focus_on_map = gtk_window_get_focus_on_map(window);
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_widget_show(w->window);
  gtk_window_set_focus_on_map(window, focus_on_map);
  return true;
}

bool App::set_keep_above(std::string_view label, bool above) {
  auto* w = impl_->find(label);
  if (!w) return false;
  gtk_window_set_keep_above(GTK_WINDOW(w->window), above ? TRUE : FALSE);
  return true;
}

bool App::set_skip_taskbar(std::string_view label, bool skip) {
  auto* w = impl_->find(label);
  if (!w) return false;
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w->window), skip ? TRUE : FALSE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(w->window), skip ? TRUE : FALSE);
  return true;
}

bool App::set_all_workspaces(std::string_view label, bool all) {
  auto* w = impl_->find(label);
  if (!w) return false;
  if (all) {
    gtk_window_stick(GTK_WINDOW(w->window));
  } else {
    gtk_window_unstick(GTK_WINDOW(w->window));
  }
  return true;
}

namespace {

constexpr const char* kWhenMappedSource = "tavo_shell when_mapped";

// One wait of when_mapped. Whichever of its map-event handler, its timeout or the window's
// destroy comes first ends it, and takes the other two away with it.
struct MapWait {
  App::Impl* impl = nullptr;
  GtkWidget* window = nullptr;
  std::function<void(App&)> fn;
  gulong map_handler = 0;
  gulong destroy_handler = 0;
  guint timeout = 0;  // 0 while the timeout itself is firing
};

void end_wait(MapWait* wait, bool run) {
  std::unique_ptr<MapWait> owned(wait);
  g_signal_handler_disconnect(owned->window, owned->map_handler);
  g_signal_handler_disconnect(owned->window, owned->destroy_handler);
  if (owned->timeout) g_source_remove(owned->timeout);
  if (run && !owned->impl->loop_ended) owned->fn(owned->impl->app);
}

gboolean on_wait_mapped(GtkWidget*, GdkEvent*, gpointer data) {
  end_wait(static_cast<MapWait*>(data), true);
  return FALSE;
}

void on_wait_window_destroyed(GtkWidget*, gpointer data) { end_wait(static_cast<MapWait*>(data), false); }

gboolean on_wait_timeout(gpointer data) {
  auto* wait = static_cast<MapWait*>(data);
  wait->timeout = 0;
  end_wait(wait, true);
  return G_SOURCE_REMOVE;
}

}  // namespace

bool App::when_mapped(std::string_view label, std::function<void(App&)> fn, std::chrono::milliseconds timeout) {
  auto* w = impl_->find(label);
  if (!w) return false;
  if (w->on_screen) {
    fn(*this);
    return true;
  }
  auto* wait = new MapWait{impl_, w->window, std::move(fn)};
  // Connected after the window's own map-event handler, so fn sees the window on the screen.
  wait->map_handler = g_signal_connect(w->window, "map-event", G_CALLBACK(on_wait_mapped), wait);
  wait->destroy_handler = g_signal_connect(w->window, "destroy", G_CALLBACK(on_wait_window_destroyed), wait);
  const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, G_MAXUINT);
  wait->timeout = g_timeout_add(static_cast<guint>(ms), on_wait_timeout, wait);
  // Named, so that a look at the loop's sources tells these apart.
  g_source_set_name_by_id(wait->timeout, kWhenMappedSource);
  return true;
}

std::vector<MonitorArea> App::monitors() const {
  std::vector<MonitorArea> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) out.push_back(monitor_area(monitor));
  }
  return out;
}

std::optional<MonitorArea> App::monitor_at(Position point) const {
  // GDK answers with the nearest monitor for a point outside all of them; only a monitor
  // that holds the point counts.
  for (const auto& monitor : monitors()) {
    if (point.x >= monitor.position.x && point.x < monitor.position.x + monitor.size.width &&
        point.y >= monitor.position.y && point.y < monitor.position.y + monitor.size.height) {
      return monitor;
    }
  }
  return std::nullopt;
}

std::optional<MonitorArea> App::primary_monitor_area() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor) return std::nullopt;
  return monitor_area(monitor);
}

std::optional<Position> App::cursor_position() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  GdkScreen* screen = nullptr;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, &screen, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return Position{x * scale, y * scale};
}

void App::on_monitors_changed(std::function<void()> handler) {
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return;
  // The handler lives as long as the screen, that is for the process.
  auto* kept = new std::function<void()>(std::move(handler));
  g_signal_connect_data(
      screen, "monitors-changed", G_CALLBACK(+[](GdkScreen*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }),
      kept, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
}

void App::snapshot_png(std::string_view label, std::string path, std::function<void(tavo_core::Result<void, std::string>)> done) {
  auto* w = impl_->find(label);
  if (!w) {
    done(tavo_core::err(fmt::format("no window {}", label)));
    return;
  }
  struct Pending {
    std::string path;
    std::function<void(tavo_core::Result<void, std::string>)> done;
  };
  webkit_web_view_get_snapshot(
      w->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!surface) {
          std::string message = error ? error->message : "snapshot failed";
          g_clear_error(&error);
          pending->done(tavo_core::err(message));
          return;
        }
        const cairo_status_t status = cairo_surface_write_to_png(surface, pending->path.c_str());
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS) {
          pending->done(tavo_core::err(std::string(cairo_status_to_string(status))));
          return;
        }
        pending->done({});
      },
      new Pending{std::move(path), std::move(done)});
}

void App::emit(std::string_view event, std::string payload_json) { (void)impl_->main->emit(event, std::move(payload_json)); }

void App::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  (void)impl_->main->emit_to(label, event, std::move(payload_json));
}

void App::listen(std::string event, std::function<void(const std::string&)> handler) {
  impl_->native_listeners.emplace(std::move(event), std::move(handler));
}

void App::post(std::function<void()> fn) {
  (void)impl_->main->post([fn = std::move(fn)](App&) { fn(); });
}

bool App::on_main_thread() const { return impl_->main->on_main_thread(); }

void App::request_exit(int code) { (void)impl_->main->request_exit(code); }

MainThreadPtr App::main_thread() const { return impl_->main; }

}  // namespace tavo_shell
