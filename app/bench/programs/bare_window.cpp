// The floor of the start-up and memory benchmarks: one bare WebKitGTK window, made the way the
// shell makes its windows (own web context, a 1280 × 820 window). Started with --automation
// (by WebKitWebDriver, as the start-up benchmark starts the program) its view is controlled by
// automation and shows an empty page that sets the mark "bare-rendered" in the frame after its
// first paint, as the program's main page sets its own mark; started plainly it shows
// about:blank.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

constexpr const char* kPage =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>bare</title></head>"
    "<body><script>requestAnimationFrame(() => requestAnimationFrame(() => performance.mark('bare-rendered')))</script></body></html>";

WebKitWebView* on_create_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Bare");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_view), view);
}

}  // namespace

int main(int argc, char** argv) {
  bool automation = false;
  for (int i = 1; i < argc; ++i) automation = automation || std::strcmp(argv[i], "--automation") == 0;
  gtk_init(&argc, &argv);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_automation_allowed(context, automation);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation", automation, nullptr));
  if (automation) g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  if (automation) {
    webkit_web_view_load_html(view, kPage, "about:blank");
  } else {
    webkit_web_view_load_uri(view, "about:blank");
  }
  gtk_main();
  g_object_unref(context);
  return 0;
}
