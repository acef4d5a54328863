// The floor of the panel-open benchmark: a bare GTK window of the panel's size, made once and
// shown or hidden on each activation that reaches it over the session bus
// (org.freedesktop.Application.Activate), as the panel is on each tray activation. It writes
// "ready" once it owns its bus name, and "mapped <µs>" / "unmapped" (wall clock, µs since the
// epoch) when the X server has mapped or unmapped the window.

#include <gtk/gtk.h>

#include <cstdio>

namespace {

constexpr const char* kApplicationId = "app.quabil.TavoBareMapWindow";

GtkWidget* window = nullptr;

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  std::printf("mapped %lld\n", static_cast<long long>(g_get_real_time()));
  std::fflush(stdout);
  return FALSE;
}

gboolean on_unmap(GtkWidget*, GdkEvent*, gpointer) {
  std::puts("unmapped");
  std::fflush(stdout);
  return FALSE;
}

void on_startup(GApplication* app, gpointer) {
  window = gtk_application_window_new(GTK_APPLICATION(app));
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 380, 720);
  gtk_widget_add_events(window, GDK_STRUCTURE_MASK);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  g_signal_connect(window, "unmap-event", G_CALLBACK(on_unmap), nullptr);
  // Made before the first activation, as the panel window is.
  gtk_widget_realize(window);
  // No window shows yet; the application keeps running for the activations.
  g_application_hold(app);
  std::puts("ready");
  std::fflush(stdout);
}

void on_activate(GApplication*, gpointer) {
  if (gtk_widget_get_visible(window)) {
    gtk_widget_hide(window);
  } else {
    gtk_widget_show(window);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A service: run() itself sends no activation, so each one comes from the benchmark.
  GtkApplication* app = gtk_application_new(kApplicationId, G_APPLICATION_IS_SERVICE);
  g_signal_connect(app, "startup", G_CALLBACK(on_startup), nullptr);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
