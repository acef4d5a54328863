// App::when_mapped in the real toolkit: the function runs once, when the X server has mapped the
// window (under a window manager: once it has framed and mapped it) or when the timeout has
// passed, and never for a window that goes first. CTest runs these without a window manager and
// again under openbox.

#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

#include <chrono>
#include <cstring>
#include <functional>

#include "tavo_shell/builder.hpp"
#include "tavo_testing/every_tick.hpp"

namespace tavo_shell {
namespace {

using namespace std::chrono_literals;

WindowConfig window(std::string label, bool visible) {
  WindowConfig config;
  config.label = std::move(label);
  config.title = config.label;
  config.url = "about:blank";
  config.width = 300;
  config.height = 200;
  config.visible = visible;
  return config;
}

StartInfo start() { return StartInfo{{"/bin/display-test"}, "/"}; }

// The shell names each window's widget after its label.
GtkWidget* widget_of(std::string_view label) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = windows; w && !found; w = w->next) {
    if (gtk_widget_get_name(GTK_WIDGET(w->data)) == label) found = GTK_WIDGET(w->data);
  }
  g_list_free(windows);
  return found;
}

// What the X server says, not what GTK assumes: GTK counts a shown top-level window mapped at once.
bool viewable_on_the_server(GtkWidget* widget) {
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (!gdk_window) return false;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(GDK_WINDOW_XDISPLAY(gdk_window), GDK_WINDOW_XID(gdk_window), &attributes)) return false;
  return attributes.map_state == IsViewable;
}

// GLib numbers a context's sources in order: the sources made between two marks are the ones
// whose ids lie between them.
guint source_mark() {
  const guint id = g_idle_add([](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
  g_source_remove(id);
  return id;
}

// The when_mapped timeouts made between the marks that are still attached to the loop.
int waits_alive(guint from, guint to) {
  int alive = 0;
  for (guint id = from + 1; id < to; ++id) {
    GSource* source = g_main_context_find_source_by_id(nullptr, id);
    const char* name = source ? g_source_get_name(source) : nullptr;
    if (name && std::strcmp(name, "tavo_shell when_mapped") == 0) ++alive;
  }
  return alive;
}

// Counts the window's map-events of its own, to know when a later map has come.
void count_maps(GtkWidget* widget, int& maps) {
  g_signal_connect(widget, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     ++*static_cast<int*>(data);
                     return FALSE;
                   }),
                   &maps);
}

void every_tick_until(App& app, std::function<bool()> step) {
  tavo_testing::every_tick_until(app, std::move(step), 20s);
}

struct Seen {
  bool gtk_mapped = false;
  bool on_the_server = false;
  bool flag_mapped = false;
  int waits_alive = -1;
};

TEST(ShellMapWait, RunsOnceWhenTheWindowIsOnTheScreenAndItsTimeoutGoes) {
  int calls = 0;
  int maps = 0;
  Seen seen;
  std::optional<bool> mapped_when_asked;
  int waits_after_asking = -1;
  int at_once_calls = 0;
  bool at_once_answer = false;
  bool missing_answer = true;
  int waits_after_at_once = -1;
  Builder builder;
  builder.setup([&](App& app) -> tavo_core::Result<void, std::string> {
    if (auto made = app.create_window(window("main", true)); !made) return made;
    GtkWidget* widget = widget_of("main");
    if (!widget) return tavo_core::err(std::string("no widget for the window"));
    count_maps(widget, maps);
    mapped_when_asked = app.window_flags("main")->mapped;
    const guint from = source_mark();
    app.when_mapped(
        "main",
        [&, widget, from](App& a) {
          ++calls;
          seen = Seen{gtk_widget_get_mapped(widget) != FALSE, viewable_on_the_server(widget),
                      a.window_flags("main")->mapped, waits_alive(from, source_mark())};
          // Mapped again: the map-event handler is gone with the first call.
          a.hide("main");
          a.show("main");
        },
        10s);
    const guint to = source_mark();
    waits_after_asking = waits_alive(from, to);
    every_tick_until(app, [&] {
      if (maps < 2 || !app.window_flags("main")->mapped) return false;
      // On the screen already: at once, with no wait left behind.
      const guint before = source_mark();
      at_once_answer = app.when_mapped("main", [&](App&) { ++at_once_calls; }, 10s);
      waits_after_at_once = waits_alive(before, source_mark());
      missing_answer = app.when_mapped("nothing", [&](App&) { ++calls; }, 10s);
      app.request_exit(0);
      return true;
    });
    return {};
  });
  auto code = builder.run(start());
  ASSERT_TRUE(code) << code.error();
  ASSERT_EQ(*code, 0) << "the window was not mapped twice; maps: " << maps;
  EXPECT_EQ(mapped_when_asked, false) << "shown, but not on the screen before the loop ran";
  EXPECT_EQ(waits_after_asking, 1) << "one timeout while waiting";
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(seen.gtk_mapped);
  EXPECT_TRUE(seen.on_the_server);
  EXPECT_TRUE(seen.flag_mapped);
  EXPECT_EQ(seen.waits_alive, 0) << "the timeout went with the map";
  EXPECT_TRUE(at_once_answer);
  EXPECT_EQ(at_once_calls, 1);
  EXPECT_EQ(waits_after_at_once, 0);
  EXPECT_FALSE(missing_answer);
}

TEST(ShellMapWait, AWindowThatNeverMapsRunsItAtTheTimeoutAndALaterMapDoesNotAgain) {
  int calls = 0;
  int maps = 0;
  std::optional<bool> flag_mapped;
  bool visible = true;
  Builder builder;
  builder.setup([&](App& app) -> tavo_core::Result<void, std::string> {
    if (auto made = app.create_window(window("main", false)); !made) return made;
    GtkWidget* widget = widget_of("main");
    if (!widget) return tavo_core::err(std::string("no widget for the window"));
    count_maps(widget, maps);
    app.when_mapped(
        "main",
        [&](App& a) {
          ++calls;
          flag_mapped = a.window_flags("main")->mapped;
          visible = a.window_flags("main")->visible;
          a.show("main");
        },
        100ms);
    every_tick_until(app, [&] {
      if (maps < 1) return false;
      app.request_exit(0);
      return true;
    });
    return {};
  });
  auto code = builder.run(start());
  ASSERT_TRUE(code) << code.error();
  ASSERT_EQ(*code, 0) << "the window was never mapped";
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(flag_mapped, false);
  EXPECT_FALSE(visible);
}

TEST(ShellMapWait, AWindowDestroyedBeforeItMapsNeverRunsItAndLeavesNoTimeout) {
  int calls = 0;
  int waits_before = -1;
  int waits_after = -1;
  Builder builder;
  builder.setup([&](App& app) -> tavo_core::Result<void, std::string> {
    // A second window keeps the run going once the first is gone.
    if (auto made = app.create_window(window("other", false)); !made) return made;
    if (auto made = app.create_window(window("main", true)); !made) return made;
    const guint from = source_mark();
    app.when_mapped("main", [&](App&) { ++calls; }, 100ms);
    const guint to = source_mark();
    waits_before = waits_alive(from, to);
    app.destroy("main");  // in the same turn of the loop: before any map-event
    waits_after = waits_alive(from, to);
    // Past the wait's timeout (GLib runs timeouts in the order they are due).
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 300,
        [](gpointer data) -> gboolean {
          static_cast<App*>(data)->request_exit(0);
          return G_SOURCE_REMOVE;
        },
        &app, nullptr);
    return {};
  });
  auto code = builder.run(start());
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(waits_before, 1);
  EXPECT_EQ(waits_after, 0);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace tavo_shell
