#include "window_factory.hpp"

#include <fmt/format.h>

#include "navigation_policy.hpp"
#include "tavo_core/log.hpp"

namespace tavo_shell {

namespace {

constexpr const char* kMessageHandler = "tavoShell";

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<WindowState*>(data);
  WindowEvent event{w->label, WindowEventKind::close_requested};
  w->impl->dispatch_window_event(event);
  return event.prevent_close ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<WindowState*>(data);
  App::Impl* impl = w->impl;
  const std::string label = w->label;
  auto it = impl->windows.find(label);
  if (it == impl->windows.end()) return;
  // The state goes after the event, so handlers still see the window's label.
  std::unique_ptr<WindowState> owned = std::move(it->second);
  impl->windows.erase(it);
  std::erase(impl->creation_order, label);
  WindowEvent event{label, WindowEventKind::destroyed};
  impl->dispatch_window_event(event);
  g_object_unref(owned->content);
  if (impl->windows.empty()) impl->handle_exit_request(std::nullopt);
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* w = static_cast<WindowState*>(data);
  Size size;
  Position position;
  gtk_window_get_size(GTK_WINDOW(widget), &size.width, &size.height);
  gtk_window_get_position(GTK_WINDOW(widget), &position.x, &position.y);
  if (size != w->last_size) {
    w->last_size = size;
    WindowEvent event{w->label, WindowEventKind::resized};
    event.size = size;
    w->impl->dispatch_window_event(event);
  }
  if (position != w->last_position) {
    w->last_position = position;
    WindowEvent event{w->label, WindowEventKind::moved};
    event.position = position;
    w->impl->dispatch_window_event(event);
  }
  return FALSE;
}

gboolean on_map_change(GtkWidget*, GdkEvent* event, gpointer data) {
  static_cast<WindowState*>(data)->on_screen = event->type == GDK_MAP;
  return FALSE;
}

gboolean on_focus_change(GtkWidget*, GdkEventFocus* focus, gpointer data) {
  auto* w = static_cast<WindowState*>(data);
  const bool focused = focus->in != 0;
  if (focused == w->focused) return FALSE;
  w->focused = focused;
  WindowEvent event{w->label, WindowEventKind::focused};
  event.focused = focused;
  w->impl->dispatch_window_event(event);
  return FALSE;
}

void on_scale_factor(GObject* object, GParamSpec*, gpointer data) {
  auto* w = static_cast<WindowState*>(data);
  WindowEvent event{w->label, WindowEventKind::scale_factor_changed};
  event.scale_factor = gtk_widget_get_scale_factor(GTK_WIDGET(object));
  w->impl->dispatch_window_event(event);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  handle_page_message(*static_cast<WindowState*>(data), value, reply);
  return TRUE;
}

GdkWindowTypeHint type_hint(WindowType type) {
  switch (type) {
    case WindowType::utility: return GDK_WINDOW_TYPE_HINT_UTILITY;
    case WindowType::dock: return GDK_WINDOW_TYPE_HINT_DOCK;
    case WindowType::notification: return GDK_WINDOW_TYPE_HINT_NOTIFICATION;
    case WindowType::normal: break;
  }
  return GDK_WINDOW_TYPE_HINT_NORMAL;
}

// New windows asked for by a page (window.open, target=_blank) are not made: every window
// is the program's own.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void load_url(WindowState& w, std::string_view url) {
  const bool full = url.find("://") != std::string_view::npos;
  const std::string address = full ? std::string(url) : asset_url(url);
  webkit_web_view_load_uri(w.view, address.c_str());
}

tavo_core::Result<void, std::string> create_window(App::Impl& impl, const WindowConfig& config) {
  if (config.label.empty()) return tavo_core::err(std::string("a window needs a label"));
  if (impl.find(config.label)) return tavo_core::err(fmt::format("a window labelled {} exists already", config.label));

  auto state = std::make_unique<WindowState>();
  WindowState* w = state.get();
  w->impl = &impl;
  w->label = config.label;

  w->content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(w->content, kMessageHandler, nullptr);
  g_signal_connect(w->content, "script-message-with-reply-received::tavoShell", G_CALLBACK(on_script_message), w);
  const std::string script = page_api_script(config.label);
  const std::string allowed = fmt::format("{}/*", kAssetOrigin);
  const char* allow_list[] = {allowed.c_str(), nullptr};
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(w->content, user_script);
  webkit_user_script_unref(user_script);
  if (!config.init_script.empty()) {
    WebKitUserScript* init = webkit_user_script_new(config.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(w->content, init);
    webkit_user_script_unref(init);
  }

  // Every view is related to the first one still there, so all pages share one web process
  // instead of starting one each; their pages are of the one asset origin anyway.
  WebKitWebView* related = nullptr;
  for (const auto& label : impl.creation_order) {
    if (const auto* other = impl.find(label)) {
      related = other->view;
      break;
    }
  }
  // Automation control and the related view are fixed when the view is made (construct-only);
  // a related view takes its web context from the view it is related to.
  const gboolean automated = impl.automation ? TRUE : FALSE;
  w->view = WEBKIT_WEB_VIEW(
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", w->content,
                             "is-controlled-by-automation", automated, nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl.context, "user-content-manager", w->content,
                             "is-controlled-by-automation", automated, nullptr));
  g_signal_connect(w->view, "create", G_CALLBACK(on_create), w);
  guard_navigation(*w);
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_enable_developer_extras(settings, impl.automation ? TRUE : FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (config.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w->view, &clear);
  } else if (config.background) {
    const GdkRGBA colour{config.background->red / 255.0, config.background->green / 255.0,
                         config.background->blue / 255.0, 1};
    webkit_web_view_set_background_color(w->view, &colour);
  }

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(w->window);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  gtk_window_set_resizable(window, config.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window, config.decorations ? TRUE : FALSE);
  gtk_window_set_keep_above(window, config.always_on_top ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar ? TRUE : FALSE);
  gtk_window_set_skip_pager_hint(window, config.skip_pager ? TRUE : FALSE);
  gtk_window_set_accept_focus(window, config.accept_focus ? TRUE : FALSE);
  // A window that takes no focus must not take it when it first maps either.
  gtk_window_set_focus_on_map(window, config.accept_focus ? TRUE : FALSE);
  if (config.all_workspaces) gtk_window_stick(window);
  gtk_window_set_type_hint(window, type_hint(config.type));
  gtk_widget_set_name(w->window, config.label.c_str());
  if (config.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(w->window);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(w->window, visual);
    gtk_widget_set_app_paintable(w->window, TRUE);
  }
  if (config.x && config.y) gtk_window_move(window, *config.x, *config.y);
  if (config.min_width && config.min_height) {
    GdkGeometry hints{};
    hints.min_width = *config.min_width;
    hints.min_height = *config.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (config.background && !config.transparent) {
    const std::string css = fmt::format("window#{} {{ background-color: #{:02X}{:02X}{:02X}; }}", config.label,
                                        config.background->red, config.background->green, config.background->blue);
    GtkCssProvider* provider = gtk_css_provider_new();
    if (gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr)) {
      gtk_style_context_add_provider(gtk_widget_get_style_context(w->window), GTK_STYLE_PROVIDER(provider),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    g_object_unref(provider);
  }
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));

  g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), w);
  g_signal_connect(w->window, "destroy", G_CALLBACK(on_destroy), w);
  g_signal_connect(w->window, "configure-event", G_CALLBACK(on_configure), w);
  // Before any later map-event handler (when_mapped's), so those see the window on the screen.
  g_signal_connect(w->window, "map-event", G_CALLBACK(on_map_change), w);
  g_signal_connect(w->window, "unmap-event", G_CALLBACK(on_map_change), w);
  g_signal_connect(w->window, "focus-in-event", G_CALLBACK(on_focus_change), w);
  g_signal_connect(w->window, "focus-out-event", G_CALLBACK(on_focus_change), w);
  g_signal_connect(w->window, "notify::scale-factor", G_CALLBACK(on_scale_factor), w);

  impl.windows.emplace(config.label, std::move(state));
  impl.creation_order.push_back(config.label);
  gtk_widget_show(GTK_WIDGET(w->view));
  if (config.visible) gtk_widget_show(w->window);
  load_url(*w, config.url);
  tavo_core::log::debug(kLogTarget, "window {} created", config.label);
  for (const auto& plugin : impl.plugins) plugin->on_window_created(impl.app, config.label);
  // A new window is a batch of its own, whether or not the window manager answers it.
  impl.schedule_events_cleared();
  return {};
}

}  // namespace tavo_shell
