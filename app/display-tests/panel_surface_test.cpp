// The panel in the real toolkit under a window manager (openbox): it opens from a tray
// activation and from the toggle shortcut typed through XTest, keeps open on focus loss while
// a drag holds it, hides on the next focus loss to another application once the hold ended,
// and its page hears "panel://shown" and "panel://hidden" with the opening's id. Where the
// window sits is read from the X server; a screenshot of the page is kept in
// build/e2e-artifacts/. Without a window manager (the plain display run) it is skipped; CTest
// runs it again under openbox.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
// Xlib's macros collide with names used below.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef None
#undef Bool
#undef Status

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "startup/shell_host.hpp"
#include "startup/shortcut_facility.hpp"
#include "startup/desktop_surface.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/windows/noactivate.hpp"
#include "tavo_app/surface/shortcut.hpp"
#include "tavo_shell/builder.hpp"
#include "tavo_shell/plugins/global_shortcut.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_testing/wait_until.hpp"
#include "window_manager.hpp"

namespace tavo_app::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPanelPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>panel</title>
<link rel="stylesheet" href="/panel.css"><script type="module" src="/panel.js"></script></head>
<body><h1>panel test page</h1><p id="last">none</p></body></html>)";

constexpr const char* kPanelStyle = "body { background: #0F1330; color: #fff; font: 18px sans-serif; word-break: break-all; }";

constexpr const char* kPanelScript = R"(const shell = window.__tavoShell;
const note = (name) => (e) => {
  document.getElementById('last').textContent = name + ' ' + JSON.stringify(e.payload);
  shell.invoke('record', { event: name, payload: e.payload, text: JSON.stringify(e.payload) });
};
await shell.listen('panel://shown', note('panel://shown'));
await shell.listen('panel://hidden', note('panel://hidden'));
await shell.invoke('panel_ready');
)";

constexpr const char* kPillPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>pill</title>
<link rel="stylesheet" href="/panel.css"><script type="module" src="/pill.js"></script></head>
<body><h1>pill</h1></body></html>)";

constexpr const char* kPillScript = R"(const shell = window.__tavoShell;
document.addEventListener('mousedown', () => shell.invoke('record', { event: 'click', payload: {}, text: '' }));
shell.invoke('record', { event: 'loaded', payload: {}, text: '' });
)";

class PageAssets final : public tavo_shell::AssetProvider {
 public:
  std::optional<tavo_shell::Asset> get(std::string_view path) const override {
    if (path == "pill.html") return tavo_shell::Asset{kPillPage, "text/html", std::string("default-src 'self'")};
    if (path == "pill.js") return tavo_shell::Asset{kPillScript, "text/javascript", std::nullopt};
    if (path == "index.html") return tavo_shell::Asset{kPanelPage, "text/html", std::string("default-src 'self'")};
    if (path == "panel.js") return tavo_shell::Asset{kPanelScript, "text/javascript", std::nullopt};
    if (path == "panel.css") return tavo_shell::Asset{kPanelStyle, "text/css", std::nullopt};
    return std::nullopt;
  }
};

class AdmitAll final : public tavo_shell::AccessControl {
 public:
  bool admits(std::string_view, const tavo_shell::CallSource&) const override { return true; }
};

// What the page reported, in order.
struct Heard {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<nlohmann::json> events;

  void add(nlohmann::json event) {
    {
      std::lock_guard lock(mutex);
      events.push_back(std::move(event));
    }
    changed.notify_all();
  }
  // Waits until the page reported the event with this opening and reason.
  bool wait_for(const std::string& name, std::uint64_t open_id, const std::string& reason,
                std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] {
      for (const auto& e : events) {
        if (e["event"] == name && e["payload"]["openId"] == open_id && e["payload"]["reason"] == reason) return true;
      }
      return false;
    });
  }
  // The payload's text as the page saw it, of the first event with this name.
  std::string first_text(const std::string& name) {
    std::lock_guard lock(mutex);
    for (const auto& e : events) {
      if (e["event"] == name) return e["text"].get<std::string>();
    }
    return {};
  }
  std::size_t count(const std::string& name) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const auto& e) { return e["event"] == name; }));
  }
};

class RecordingDispatcher final : public tavo_shell::Dispatcher {
 public:
  RecordingDispatcher(Heard& heard, std::function<std::shared_ptr<surface::DesktopSurface>()> surface)
      : heard_(heard), surface_(std::move(surface)) {}
  void dispatch(tavo_shell::Invocation call, tavo_shell::ReplyPtr reply) override {
    if (call.command == "record") {
      heard_.add(nlohmann::json::parse(call.args_json));
    } else if (call.command == "panel_ready") {
      if (auto s = surface_()) s->panel_ready();
    }
    reply->resolve("null");
  }

 private:
  Heard& heard_;
  std::function<std::shared_ptr<surface::DesktopSurface>()> surface_;
};

// Another application's window, on a connection of its own, made active through the window
// manager as a pager would.
class ForeignWindow {
 public:
  ForeignWindow() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 100, 100, 300, 200, 0, 0, 0xFFFFFF);
    XStoreName(display_, window_, "another application");
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~ForeignWindow() {
    if (!display_) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  ::Window id() const { return window_; }
  // Waits (with a deadline) until the window manager manages the window: it would drop the request.
  void activate() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!window_managed(display_, window_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: the window manager does not second-guess it
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
  }

 private:
  Display* display_;
  ::Window window_ = 0;
};

struct XGeometry {
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
};

// The window's place on the root window and its size, as the X server has them.
std::optional<XGeometry> x_geometry(tavo_shell::App& app, GtkWindow* window) {
  (void)app;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk_window) return std::nullopt;
  Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdk_window));
  const ::Window xid = gdk_x11_window_get_xid(gdk_window);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, xid, &attributes)) return std::nullopt;
  int root_x = 0, root_y = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &root_x, &root_y, &child);
  return XGeometry{root_x, root_y, static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height)};
}

GtkWindow* toplevel_titled(const char* title) {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* it = all; it; it = it->next) {
    auto* window = GTK_WINDOW(it->data);
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && g_strcmp0(gtk_window_get_title(window), title) == 0) found = window;
  }
  g_list_free(all);
  return found;
}

// The window the window manager calls active.
::Window active_window() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  ::Window found = 0;
  if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW, &type, &format, &items,
                         &after, &data) == Success && data) {
    if (items == 1) found = *reinterpret_cast<::Window*>(data);
    XFree(data);
  }
  XCloseDisplay(display);
  return found;
}

void click_at(int x, int y) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

void type_ctrl_alt_t() {
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  const KeyCode keys[] = {XKeysymToKeycode(display, XK_Control_L), XKeysymToKeycode(display, XK_Alt_L),
                          XKeysymToKeycode(display, XK_t)};
  for (KeyCode key : keys) XTestFakeKeyEvent(display, key, True, CurrentTime);
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XFlush(display);
}

std::filesystem::path artifacts() {
  const char* dir = std::getenv("TAVO_E2E_ARTIFACTS");
  std::filesystem::path path = dir ? dir : std::filesystem::temp_directory_path() / "tavo-e2e-artifacts";
  std::filesystem::create_directories(path);
  return path;
}

TEST(PanelSurface, OpensFromTheTrayAndTheShortcutAndHidesOnFocusLossOnceTheHoldEnds) {
  if (!window_manager_running()) GTEST_SKIP() << "needs a window manager (CTest runs this under openbox)";
  tavo_testing::TempDir dir;
  Heard heard;
  auto host = std::make_shared<startup::ShellHost>();
  runtime::Runtime runtime;
  std::shared_ptr<surface::DesktopSurface> surface;
  std::mutex surface_mutex;
  auto current = [&] {
    std::lock_guard lock(surface_mutex);
    return surface;
  };

  auto shortcuts = std::make_shared<tavo_shell::global_shortcut::GlobalShortcutPlugin>();
  surface::shortcut::GlobalToggleShortcut::Options toggle;
  toggle.facility = std::make_shared<startup::ShellShortcutFacility>(shortcuts, host);
  toggle.on_key = [&](bool pressed) {
    surface::PanelEvent event;
    event.kind = surface::PanelEvent::Kind::Toggle;
    event.reason = surface::ShowReason::Hotkey;
    if (auto s = current(); s && pressed) s->dispatch_panel(event);
  };
  toggle.language = [] { return std::string("en"); };
  auto shortcut = std::make_shared<surface::shortcut::GlobalToggleShortcut>(std::move(toggle));

  struct Seen {
    std::optional<XGeometry> tray_geometry;
    std::optional<tavo_shell::MonitorArea> monitor;
    bool kept_while_held = false;
    std::string shortcut_status;
    std::string screenshot_error = "not taken";
    std::string failure;
  } seen;

  auto on_main = [&](std::function<void(tavo_shell::App&)> work) {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    auto posted = host->post_to_main([work = std::move(work), done](tavo_shell::App& app) {
      work(app);
      done->set_value();
    });
    if (!posted) return false;
    return future.wait_for(10s) == std::future_status::ready;
  };
  auto panel_state = [&] { return current()->panel_state(); };

  std::thread steps;
  tavo_shell::Builder builder;
  builder.application("tavo-panel-test", "app.quabil.tavo-panel-test", "0.0.0")
      .assets(std::make_shared<PageAssets>())
      .website_data(dir.path() / "data", dir.path() / "cache")
      .access(std::make_shared<AdmitAll>())
      .dispatcher(std::make_shared<RecordingDispatcher>(heard, current))
      .plugin(shortcuts)
      .on_window_event([&](tavo_shell::App& app, tavo_shell::WindowEvent& event) {
        if (auto s = current()) s->on_window_event(app, event);
      })
      .setup([&](tavo_shell::App& app) -> tavo_core::Result<void, std::string> {
        host->attach(app.main_thread());
        surface::DesktopSurface::Options options;
        options.profile = surface::detect_profile([](const char* name) -> std::optional<std::string> {
          const char* value = std::getenv(name);
          return value ? std::optional<std::string>(value) : std::nullopt;
        });
        options.hooks.hotkey = [shortcut](std::string_view) { return shortcut->state(); };
        auto made = surface::DesktopSurface::create(std::move(options), *host, runtime);
        {
          std::lock_guard lock(surface_mutex);
          surface = made;
        }
        TAVO_TRY(made->ensure_panel_window(app));
        tavo_shell::WindowConfig main;
        main.label = "main";
        main.title = "main";
        main.url = "index.html";
        TAVO_TRY(app.create_window(main));

        steps = std::thread([&, main_thread = app.main_thread()] {
          auto fail = [&](std::string what) {
            seen.failure = std::move(what);
            (void)main_thread->request_exit(0);
          };
          // 1. A tray activation opens the panel for the tray; its page hears it.
          current()->on_tray_activated();
          if (!heard.wait_for("panel://shown", 1, "tray", 20s)) return fail("no panel://shown for the tray");
          if (!tavo_testing::wait_until([&] { return panel_state().focused; })) return fail("the panel never took the focus");
          on_main([&](tavo_shell::App& a) {
            seen.monitor = a.primary_monitor_area() ? a.primary_monitor_area() : (a.monitors().empty() ? std::nullopt : std::optional(a.monitors().front()));
            if (GtkWindow* w = toplevel_titled("Tavo")) seen.tray_geometry = x_geometry(a, w);
          });
          std::promise<std::string> shot;
          on_main([&](tavo_shell::App& a) {
            a.snapshot_png("panel", (artifacts() / "panel-from-tray.png").string(),
                           [&](tavo_core::Result<void, std::string> r) { shot.set_value(r ? "" : r.error()); });
          });
          if (auto f = shot.get_future(); f.wait_for(10s) == std::future_status::ready) seen.screenshot_error = f.get();

          // 2. A drag holds the panel open while another application takes the focus.
          ForeignWindow other;
          current()->dispatch(surface::panel::event::Hold{ipc::PanelHoldReason::drag, true});
          other.activate();
          if (!tavo_testing::wait_until([&] { return !panel_state().focused; })) return fail("the other application never took the focus");
          std::this_thread::sleep_for(300ms);  // longer than the blur check's delay: nothing may hide it
          seen.kept_while_held = panel_state().visible && heard.count("panel://hidden") == 0;
          current()->dispatch(surface::panel::event::Hold{ipc::PanelHoldReason::drag, false});

          // 3. Once the hold ended, the next focus loss hides it (a blur).
          on_main([](tavo_shell::App& a) { a.focus("panel"); });
          if (!tavo_testing::wait_until([&] { return panel_state().focused; })) return fail("the panel did not take the focus back");
          other.activate();
          if (!heard.wait_for("panel://hidden", 1, "blur")) return fail("no panel://hidden for the blur");

          // 4. The toggle shortcut, typed on the keyboard, opens it and closes it again.
          auto applied = shortcut->apply("Ctrl+Alt+T");
          seen.shortcut_status = applied ? std::string(applied->status == ipc::HotkeyStatus::active ? "active" : "not active")
                                         : applied.error();
          if (!applied || applied->status != ipc::HotkeyStatus::active) return fail("shortcut not registered");
          on_main([](tavo_shell::App&) { type_ctrl_alt_t(); });
          if (!heard.wait_for("panel://shown", 2, "hotkey")) return fail("no panel://shown for the hotkey");
          if (!tavo_testing::wait_until([&] { return panel_state().focused; })) return fail("the panel did not take the focus (hotkey)");
          on_main([](tavo_shell::App&) { type_ctrl_alt_t(); });
          if (!heard.wait_for("panel://hidden", 2, "toggle")) return fail("no panel://hidden for the second press");
          (void)main_thread->request_exit(0);
        });
        return {};
      });
  auto code = builder.run(tavo_shell::StartInfo{{"/bin/panel-surface-test"}, "/"});
  if (steps.joinable()) steps.join();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(seen.failure, "");
  EXPECT_TRUE(seen.kept_while_held);
  EXPECT_EQ(seen.shortcut_status, "active");
  EXPECT_EQ(seen.screenshot_error, "");
  // The payloads reach the page with their keys in the written order.
  EXPECT_EQ(heard.first_text("panel://shown"), R"({"openId":1,"reason":"tray","mode":"popover","foreground":null})");
  EXPECT_EQ(heard.first_text("panel://hidden"), R"({"openId":1,"reason":"blur"})");
  // No tray rectangle and no remembered point: the top-right corner of the work area, 8 px in.
  ASSERT_TRUE(seen.monitor);
  ASSERT_TRUE(seen.tray_geometry);
  const auto& m = *seen.monitor;
  EXPECT_EQ(seen.tray_geometry->x, m.work_position.x + m.work_size.width - 380 - 8);
  EXPECT_EQ(seen.tray_geometry->y, m.work_position.y + 8);
  EXPECT_EQ(seen.tray_geometry->width, 380u);
  EXPECT_EQ(seen.tray_geometry->height, 600u);
}

// The pill and the nudge: a window that takes no focus, shown without activation, gets the
// click on its page while the other application stays active.
TEST(PanelSurface, AClickReachesANoFocusWindowWhileTheOtherApplicationKeepsTheFocus) {
  if (!window_manager_running()) GTEST_SKIP() << "needs a window manager (CTest runs this under openbox)";
  tavo_testing::TempDir dir;
  Heard heard;
  struct Seen {
    bool loaded = false;
    bool clicked = false;
    bool other_active_before = false;
    bool other_active_after = false;
    bool pill_focused = true;
    std::string where = "no geometry";
  } seen;
  std::thread steps;
  tavo_shell::Builder builder;
  builder.application("tavo-pill-test", "app.quabil.tavo-pill-test", "0.0.0")
      .assets(std::make_shared<PageAssets>())
      .website_data(dir.path() / "data", dir.path() / "cache")
      .access(std::make_shared<AdmitAll>())
      .dispatcher(std::make_shared<RecordingDispatcher>(heard, [] { return std::shared_ptr<surface::DesktopSurface>(); }))
      .setup([&](tavo_shell::App& app) -> tavo_core::Result<void, std::string> {
        tavo_shell::WindowConfig pill;
        pill.label = "mini";
        pill.title = "pill";
        pill.url = "pill.html";
        pill.width = 200;
        pill.height = 60;
        pill.x = 900;
        pill.y = 40;
        pill.visible = false;
        pill.decorations = false;
        surface::noactivate::install(pill);
        TAVO_TRY(app.create_window(pill));
        steps = std::thread([&, main_thread = app.main_thread()] {
          ForeignWindow other;
          other.activate();
          seen.loaded = tavo_testing::wait_until([&] { return heard.count("loaded") > 0; });
          seen.other_active_before = tavo_testing::wait_until([&] { return active_window() == other.id(); });
          std::promise<std::optional<XGeometry>> where;
          (void)main_thread->post([&](tavo_shell::App& a) {
            surface::noactivate::show_inactive(a, "mini");
            a.set_position("mini", {900, 40});
            where.set_value(std::nullopt);
          });
          where.get_future().wait_for(10s);
          std::optional<XGeometry> geometry;
          tavo_testing::wait_until([&] {
            std::promise<std::optional<XGeometry>> g;
            auto f = g.get_future();
            (void)main_thread->post([&](tavo_shell::App& a) {
              GtkWindow* w = toplevel_titled("pill");
              g.set_value(w ? x_geometry(a, w) : std::nullopt);
            });
            if (f.wait_for(5s) != std::future_status::ready) return false;
            geometry = f.get();
            return geometry && geometry->x == 900 && geometry->y == 40 && geometry->width > 0;
          });
          std::this_thread::sleep_for(500ms);  // the page paints its first frame
          if (geometry) {
            seen.where = fmt::format("{},{} {}x{}", geometry->x, geometry->y, geometry->width, geometry->height);
            (void)main_thread->post([g = *geometry](tavo_shell::App&) {
              click_at(g.x + static_cast<int>(g.width) / 2, g.y + static_cast<int>(g.height) / 2);
            });
            seen.clicked = tavo_testing::wait_until([&] { return heard.count("click") > 0; });
          }
          std::this_thread::sleep_for(200ms);  // a focus change after the click would show by now
          seen.other_active_after = active_window() == other.id();
          std::promise<bool> focused;
          (void)main_thread->post([&](tavo_shell::App& a) { focused.set_value(a.is_focused("mini").value_or(false)); });
          if (auto f = focused.get_future(); f.wait_for(5s) == std::future_status::ready) seen.pill_focused = f.get();
          (void)main_thread->request_exit(0);
        });
        return {};
      });
  auto code = builder.run(tavo_shell::StartInfo{{"/bin/pill-test"}, "/"});
  if (steps.joinable()) steps.join();
  ASSERT_TRUE(code) << code.error();
  EXPECT_TRUE(seen.loaded);
  EXPECT_TRUE(seen.other_active_before);
  EXPECT_TRUE(seen.clicked) << "the click reaches the page at " << seen.where;
  EXPECT_TRUE(seen.other_active_after) << "the other application stays active";
  EXPECT_FALSE(seen.pill_focused);
}

}  // namespace
}  // namespace tavo_app::testing
