// Shell operations the shell answers itself: the window, event, app and webview groups.

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>

#include "app_impl.hpp"

namespace tavo_shell {

namespace {

using nlohmann::json;

std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string text_arg(const json& args, const char* key, std::string fallback = {}) {
  if (args.is_object() && args.contains(key) && args[key].is_string()) return args[key].get<std::string>();
  return fallback;
}

// Window coordinates and sizes as the X server keeps them (16 bits).
constexpr double kMinCoordinate = -32768;
constexpr double kMaxCoordinate = 32767;

// A whole number from a page within [low, high]; anything else (a fraction, NaN, 1e20) is
// refused before it becomes an int, whose conversion would be undefined out of range.
std::optional<int> int_arg(const json& args, const char* key, double low, double high) {
  if (!args.is_object() || !args.contains(key)) return std::nullopt;
  const json& value = args[key];
  if (value.is_number_integer()) {
    const auto n = value.is_number_unsigned() ? static_cast<double>(value.get<std::uint64_t>())
                                              : static_cast<double>(value.get<std::int64_t>());
    if (n < low || n > high) return std::nullopt;
    return static_cast<int>(n);
  }
  if (!value.is_number_float()) return std::nullopt;
  const double n = value.get<double>();
  if (!std::isfinite(n) || n != std::trunc(n) || n < low || n > high) return std::nullopt;
  return static_cast<int>(n);
}

std::string call_refusal(const ShellCall& call) { return refusal_text(fmt::format("plugin:{}|{}", call.group, call.operation)); }

bool window_call(App::Impl& impl, const ShellCall& call, const json& args, const ReplyPtr& reply) {
  App& app = impl.app;
  // A window operation acts on the calling window unless the arguments name another.
  const std::string label = text_arg(args, "label", call.source.window_label);
  const std::string& op = call.operation;
  if (op == "get_all_windows") {
    reply->resolve(dump(json(app.window_labels())));
    return true;
  }
  // A page acts on its own window unless the access table names the other.
  if (!impl.access || !impl.access->admits_target(fmt::format("plugin:window|{}", op), call.source, label)) {
    reply->reject(call_refusal(call));
    return true;
  }
  WindowState* w = impl.find(label);
  if (!w) {
    reply->reject(fmt::format("window not found: {}", label));
    return true;
  }
  GtkWindow* window = GTK_WINDOW(w->window);
  auto ok = [&] { reply->resolve("null"); };
  auto boolean = [&](bool value) { reply->resolve(value ? "true" : "false"); };
  if (op == "show") { app.show(label); ok(); }
  else if (op == "hide") { app.hide(label); ok(); }
  else if (op == "set_focus") { app.focus(label); ok(); }
  else if (op == "close") { app.close(label); ok(); }
  else if (op == "minimize") { gtk_window_iconify(window); ok(); }
  else if (op == "internal_toggle_maximize") {
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    else gtk_window_maximize(window);
    ok();
  } else if (op == "start_dragging") {
    GdkDisplay* display = gtk_widget_get_display(w->window);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
    }
    ok();
  } else if (op == "set_size") {
    auto width = int_arg(args, "width", 1, kMaxCoordinate);
    auto height = int_arg(args, "height", 1, kMaxCoordinate);
    if (!width || !height || !app.set_size(label, Size{*width, *height}))
      reply->reject("set_size needs a whole width and height from 1 to 32767");
    else ok();
  } else if (op == "set_position") {
    auto x = int_arg(args, "x", kMinCoordinate, kMaxCoordinate);
    auto y = int_arg(args, "y", kMinCoordinate, kMaxCoordinate);
    if (!x || !y) reply->reject("set_position needs a whole x and y from -32768 to 32767");
    else { app.set_position(label, Position{*x, *y}); ok(); }
  } else if (op == "set_title") { app.set_title(label, text_arg(args, "title")); ok(); }
  else if (op == "title") { reply->resolve(dump(json(std::string(gtk_window_get_title(window) ? gtk_window_get_title(window) : "")))); }
  else if (op == "inner_size" || op == "outer_size") {
    auto size = app.size(label).value_or(Size{});
    reply->resolve(dump(json{{"width", size.width}, {"height", size.height}}));
  } else if (op == "inner_position" || op == "outer_position") {
    auto position = app.position(label).value_or(Position{});
    reply->resolve(dump(json{{"x", position.x}, {"y", position.y}}));
  } else if (op == "scale_factor") { reply->resolve(dump(json(gtk_widget_get_scale_factor(w->window)))); }
  else if (op == "is_visible") { boolean(gtk_widget_get_visible(w->window)); }
  else if (op == "is_focused") { boolean(gtk_window_is_active(window)); }
  else if (op == "is_maximized") { boolean(gtk_window_is_maximized(window)); }
  else if (op == "is_decorated") { boolean(gtk_window_get_decorated(window)); }
  else if (op == "is_resizable") { boolean(gtk_window_get_resizable(window)); }
  else if (op == "is_minimized") {
    GdkWindow* gdk = gtk_widget_get_window(w->window);
    boolean(gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED));
  } else return false;
  return true;
}

bool event_call(App::Impl& impl, const ShellCall& call, const json& args, const ReplyPtr& reply) {
  const std::string event = text_arg(args, "event");
  const std::string& op = call.operation;
  if (op != "listen" && op != "unlisten" && op != "emit" && op != "emit_to") return false;
  if (event.empty()) {
    reply->reject(fmt::format("{} needs an event name", op));
    return true;
  }
  if (op == "listen" || op == "unlisten") {
    if (WindowState* w = impl.find(call.source.window_label)) {
      if (op == "listen") w->listened.insert(event);
      else w->listened.erase(event);
    }
    reply->resolve("null");
    return true;
  }
  // Events of the application's own surfaces come only from native code.
  if (!impl.access || !impl.access->admits_page_event(event, call.source)) {
    reply->reject(fmt::format("event {} is sent only by the application", event));
    return true;
  }
  const std::string target = op == "emit_to" ? text_arg(args, "target") : std::string();
  if (op == "emit_to" && (target.empty() || !impl.access->admits_target("plugin:event|emit_to", call.source, target))) {
    reply->reject(call_refusal(call));
    return true;
  }
  const std::string payload = args.contains("payload") ? dump(args["payload"]) : "null";
  impl.emit_local(target, event, payload);
  reply->resolve("null");
  return true;
}

bool app_call(App::Impl& impl, const ShellCall& call, const ReplyPtr& reply) {
  const std::string& op = call.operation;
  if (op == "name") reply->resolve(json_string(impl.name));
  else if (op == "version") reply->resolve(json_string(impl.version));
  else if (op == "identifier") reply->resolve(json_string(impl.identifier));
  else if (op == "supports_multiple_windows") reply->resolve("true");
  else return false;
  return true;
}

}  // namespace

bool handle_builtin_call(App::Impl& impl, const ShellCall& call, const ReplyPtr& reply) {
  const json args = json::parse(call.args_json, nullptr, false);
  bool known = false;
  if (call.group == "window") known = window_call(impl, call, args, reply);
  else if (call.group == "event") known = event_call(impl, call, args, reply);
  else if (call.group == "app") known = app_call(impl, call, reply);
  else return false;
  if (!known) reply->reject(fmt::format("{} operation {} is not available", call.group, call.operation));
  return true;
}

}  // namespace tavo_shell
