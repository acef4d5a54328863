// The mini timer and the nudge card on a real desktop: two monitors side by side (LEFT and
// RIGHT, from with_two_monitors.sh) under openbox. Positions are read from the X server, the
// pointer is moved through XTest, a second X client goes full screen in front; screenshots of
// the screen are kept in TAVO_TEST_ARTIFACTS. Skipped on any other display.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "state_fixture.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_core/log.hpp"
#include "tavo_platform/foreground/foreground.hpp"
#include "tavo_shell/builder.hpp"
#include "tavo_testing/wait_until.hpp"
#include "screenshot.hpp"
#include "window_manager.hpp"
#include "small_windows/small_windows.hpp"

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

extern char** environ;

namespace tavo_app::testing {
namespace {

using namespace std::chrono_literals;

class PageAssets final : public tavo_shell::AssetProvider {
 public:
  std::optional<tavo_shell::Asset> get(std::string_view path) const override {
    if (path != "index.html") return std::nullopt;
    return tavo_shell::Asset{"<!doctype html><title>Tavo</title><body style=\"background:#E9B949\">Tavo</body>",
                             "text/html", std::string("default-src 'self'")};
  }
};

// The X server as a second client sees it.
class XView {
 public:
  XView() : dpy_(XOpenDisplay(nullptr)) {}
  ~XView() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  Display* dpy() const { return dpy_; }

  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool mapped = false;
  };
  std::optional<Geometry> geometry(Window window) const {
    XSync(dpy_, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy_, window, &attributes)) return std::nullopt;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(dpy_, window, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
    return Geometry{x, y, attributes.width, attributes.height, attributes.map_state == IsViewable};
  }
  void move_pointer(int x, int y) const {
    XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
    XSync(dpy_, False);
  }
  // As a pager asks the window manager: make the window full screen (or not) and put it in front.
  void set_fullscreen(Window window, bool on) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy_, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0;
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(dpy_, "_NET_WM_STATE_FULLSCREEN", False));
    e.xclient.data.l[3] = 2;
    XSendEvent(dpy_, DefaultRootWindow(dpy_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy_, False);
  }
  void activate(Window window) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    XSendEvent(dpy_, DefaultRootWindow(dpy_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy_, False);
  }
  bool managed(Window window) const { return tavo_app::testing::window_managed(dpy_, window); }
  // Whether the window manager reports the window full screen and in front.
  bool fullscreen_in_front(Window window) const {
    XSync(dpy_, False);
    const Atom fullscreen = XInternAtom(dpy_, "_NET_WM_STATE_FULLSCREEN", False);
    bool is_fullscreen = false;
    for (unsigned long state : property(window, "_NET_WM_STATE", XA_ATOM)) is_fullscreen |= state == fullscreen;
    const auto active = property(DefaultRootWindow(dpy_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return is_fullscreen && !active.empty() && active[0] == window;
  }
  void move(Window window, int x, int y) const {
    XMoveWindow(dpy_, window, x, y);
    XSync(dpy_, False);
  }

 private:
  std::vector<unsigned long> property(Window window, const char* name, Atom type) const {
    std::vector<unsigned long> values;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, window, XInternAtom(dpy_, name, False), 0, 64, False, type, &actual, &format, &count,
                           &after, &data) == Success && data && format == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      values.assign(items, items + count);
    }
    if (data) XFree(data);
    return values;
  }

  Display* dpy_;
};

// Another X client with one window of its own (the platform tests' window program).
class OtherProgram {
 public:
  explicit OtherProgram(std::string title = "Full screen") {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = TAVO_TEST_X_WINDOW;
    std::vector<std::string> args = {program, "--title", title, "--instance", "player", "--class", "Player"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (pid_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (!line.empty()) window_ = static_cast<Window>(std::stoul(line));
  }
  ~OtherProgram() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;
  Window window() const { return window_; }

 private:
  pid_t pid_ = -1;
  Window window_ = 0;
};

// The X window of the shell's window with the label (main thread).
Window xid_of(std::string_view label) {
  Window found = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWidget* widget = GTK_WIDGET(l->data);
    if (gtk_widget_get_name(widget) != label) continue;
    if (GdkWindow* gdk = gtk_widget_get_window(widget)) found = gdk_x11_window_get_xid(gdk);
  }
  g_list_free(all);
  return found;
}

class SmallWindowsOnTwoMonitors : public StateFixture {
 protected:
  void SetUp() override {
    const char* desktop = std::getenv("TAVO_TEST_DESKTOP");
    if (!desktop || std::string(desktop) != "two-monitors") GTEST_SKIP() << "needs with_two_monitors.sh";
    // The pill's placement steps and the moves it learns from go into a failure's record.
    static const bool verbose = tavo_core::log::install(
        tavo_core::log::Pipeline{*tavo_core::log::Filter::parse("info,tavo_app::surface::mini=debug"), false, nullptr});
    (void)verbose;
    StateFixture::SetUp();
  }

  // Runs the work on the main thread and waits for its value.
  template <class F>
  auto on_main(F work) -> decltype(work(std::declval<tavo_shell::App&>())) {
    using R = decltype(work(std::declval<tavo_shell::App&>()));
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    (void)main->post([promise, work](tavo_shell::App& app) { promise->set_value(work(app)); });
    return future.get();
  }

  std::shared_ptr<ipc::AppSnapshot> snapshot(std::uint64_t revision) const {
    auto s = std::make_shared<ipc::AppSnapshot>();
    s->revision = revision;
    s->settings.mini_timer.enabled = true;
    s->onboarding.completed = true;
    s->shell.nudge_surface = ipc::NudgeSurface::window;
    ipc::RunningTimer timer;
    timer.entry_id = "e1";
    timer.project_name = "Site";
    timer.started_at = *started_.plus_seconds(-3900);
    s->timers.push_back(timer);
    return s;
  }

  nlohmann::json saved_placement() const {
    std::ifstream in(paths.state_file());
    auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.contains("miniTimer")) return nullptr;
    return json["miniTimer"].value("placement", nlohmann::json());
  }

  // Runs the shell's loop with the windows while `steps` run on a thread of their own; the
  // first failure's text, or "".
  std::string run(const std::function<std::string()>& steps);
  std::string drive();
  std::string drive_visibility();
  std::string drive_nudge_retry();
  std::string drive_fullscreen_watch();
  std::string drive_without_watch();
  // Makes the pill, reports its page ready and waits until it shows; 0 when it did not.
  Window bring_up_pill(const XView& x);
  // The pill's saved placement.
  void save_placement(state::PlacementCorner corner, const std::string& monitor, double dx, double dy);

  std::atomic<int> builds{0};
  // Changes the windows' parts before they are made.
  std::function<void(windows::SmallWindowsHost::Deps&)> adjust;
  // The pill's clock stands still, so that its texts change only with the snapshots.
  tavo_core::Instant started_ = tavo_core::Instant::now();
  tavo_shell::MainThreadPtr main;
  std::shared_ptr<windows::SmallWindowsHost> host;
  runtime::Runtime rt;
  // The window manager's reports about the window in front, as the program follows them.
  std::shared_ptr<tavo_platform::foreground::ForegroundTracker> tracker;
};

std::string SmallWindowsOnTwoMonitors::run(const std::function<std::string()>& steps) {
  std::string failure;
  std::thread driver;
  const char* display = std::getenv("DISPLAY");
  tracker = tavo_platform::foreground::start({static_cast<std::uint32_t>(::getpid()),
                                              tavo_platform::system_wall_clock(),
                                              display ? std::optional<std::string>(display) : std::nullopt, "x11"});
  tavo_shell::Builder builder;
  builder.application("tavo-small-windows-test", "app.quabil.tavo-small-windows-test", "0.0.0")
      .assets(std::make_shared<PageAssets>())
      .website_data(dir.path() / "web-data", dir.path() / "web-cache")
      .on_window_event([this](tavo_shell::App& app, tavo_shell::WindowEvent& event) {
        if (host) host->on_window_event(app, event);
      })
      .on_run_event([](tavo_shell::App&, tavo_shell::RunEvent& event) {
        // The loop ends only when the test asks.
        if (event.kind == tavo_shell::RunEventKind::exit_requested && !event.exit_code) event.prevent_exit = true;
      })
      .setup([&](tavo_shell::App& app) -> tavo_core::Result<void, std::string> {
        main = app.main_thread();
        windows::SmallWindowsHost::Deps deps;
        deps.mini.main = main;
        deps.mini.state = [s = state] { return s; };
        deps.mini.run_blocking = [this](std::function<void()> work) { rt.spawn_ordered(std::move(work)); };
        deps.mini.run_after = [this](std::chrono::milliseconds delay, std::function<void()> step) {
          rt.spawn_after(delay, std::move(step));
        };
        deps.nudge.run_after = deps.mini.run_after;
        deps.mini.ready_wait = 500ms;
        deps.mini.watch_front = [this](tavo_platform::foreground::FrontListener listener) {
          return tracker->watch_front(std::move(listener));
        };
        deps.mini.now = [started = started_] { return started; };
        deps.nudge.main = main;
        deps.nudge.ready_wait = 500ms;
        if (adjust) adjust(deps);
        host = windows::SmallWindowsHost::create(std::move(deps));
        driver = std::thread([&] {
          failure = steps();
          (void)main->request_exit(0);
        });
        return {};
      });
  auto code = builder.run(tavo_shell::StartInfo{{"/bin/small-windows-test"}, "/"});
  if (driver.joinable()) driver.join();
  if (!code) return code.error();
  return failure;
}

std::string where(const std::optional<XView::Geometry>& g) {
  if (!g) return "no window";
  return std::to_string(g->x) + "," + std::to_string(g->y) + " " + std::to_string(g->width) + "x" +
         std::to_string(g->height) + (g->mapped ? " shown" : " hidden");
}

std::string SmallWindowsOnTwoMonitors::drive() {
  XView x;
  if (!x.dpy()) return "no X connection";
  x.move_pointer(2500, 500);

  // 1. The pill appears in its remembered corner of the right monitor once its page is ready.
  host->apply_snapshot(snapshot(1));
  Window mini = 0;
  if (!tavo_testing::wait_until([&] { return (mini = on_main([](tavo_shell::App&) { return xid_of("mini"); })) != 0; })) {
    return "the mini timer window was not made";
  }
  const auto state = host->mini_timer_ready();
  if (state.icon_state != tavo_core::calc::status_title::IconState::running || state.task != "Site") {
    return "mini_timer_ready answered another state";
  }
  host->mini_timer_report_size(120, 32);
  const int right_edge = 1920 + 1920;
  if (!tavo_testing::wait_until([&] {
        auto g = x.geometry(mini);
        return g && g->mapped && g->x == right_edge - 20 - 120 && g->y == 30 && g->width == 120 && g->height == 32;
      })) {
    return "the pill is not 20 px from the right and 30 px from the top of RIGHT: " + where(x.geometry(mini));
  }
  on_main([](tavo_shell::App&) {
    screenshot("mini-timer-remembered-corner.png");
    return 0;
  });

  // 2. A drag with the pointer moves it; the drop is snapped and saved in state.json.
  x.move_pointer(right_edge - 20 - 60, 46);
  host->mini_timer_pointer(ipc::MiniPointerPhase::down, 60, 16);
  host->mini_timer_pointer(ipc::MiniPointerPhase::drag_start, 0, 0);
  x.move_pointer(2500, 600);
  host->mini_timer_pointer(ipc::MiniPointerPhase::drag_move, 0, 0);
  if (!tavo_testing::wait_until([&] { auto g = x.geometry(mini); return g && g->x == 2440 && g->y == 584; })) {
    return "the pill did not follow the pointer: " + where(x.geometry(mini));
  }
  host->mini_timer_pointer(ipc::MiniPointerPhase::drag_end, 0, 0);
  const nlohmann::json dropped = {{"corner", "bottomLeft"}, {"dx", 520.0}, {"dy", 464.0}, {"monitor", "RIGHT"}};
  if (!tavo_testing::wait_until([&] { return saved_placement() == dropped; })) {
    return "state.json holds " + saved_placement().dump() + ", not " + dropped.dump();
  }

  // 3. The nudge card sits 12 px from the top right of the work area of the pointer's monitor.
  auto with_nudge = snapshot(2);
  ipc::NudgeRequest nudge;
  nudge.id = "n1";
  with_nudge->nudge = nudge;
  host->apply_snapshot(with_nudge);
  Window card = 0;
  if (!tavo_testing::wait_until([&] { return (card = on_main([](tavo_shell::App&) { return xid_of("nudge"); })) != 0; })) {
    return "the nudge window was not made";
  }
  host->nudge_ready();
  if (!tavo_testing::wait_until([&] {
        auto g = x.geometry(card);
        return g && g->mapped && g->x == right_edge - 12 - 300 && g->y == 12 && g->width == 300 && g->height == 76;
      })) {
    return "the nudge card is not 12 px from the top right of RIGHT: " + where(x.geometry(card));
  }
  host->nudge_report_height("n1", 120.2);
  if (!tavo_testing::wait_until([&] { auto g = x.geometry(card); return g && g->height == 121; })) {
    return "the card did not grow to its reported 121 px: " + where(x.geometry(card));
  }

  // 4. Dragged into the top right corner, the pill pushes the card below itself.
  x.move_pointer(right_edge - 100, 20);
  host->mini_timer_pointer(ipc::MiniPointerPhase::down, 10, 10);
  host->mini_timer_pointer(ipc::MiniPointerPhase::drag_start, 0, 0);
  x.move_pointer(right_edge - 100, 14);
  host->mini_timer_pointer(ipc::MiniPointerPhase::drag_move, 0, 0);
  host->mini_timer_pointer(ipc::MiniPointerPhase::drag_end, 0, 0);
  if (!tavo_testing::wait_until([&] { auto g = x.geometry(mini); return g && g->x == right_edge - 8 - 120 && g->y == 8; })) {
    return "the pill did not snap 8 px into the top right corner: " + where(x.geometry(mini));
  }
  if (!tavo_testing::wait_until([&] { auto g = x.geometry(card); return g && g->x == right_edge - 12 - 300 && g->y == 8 + 32 + 6; })) {
    return "the card is not 6 px below the pill: " + where(x.geometry(card));
  }
  on_main([](tavo_shell::App&) {
    screenshot("nudge-below-mini-timer.png");
    return 0;
  });

  // 5. Another program full screen on the pill's monitor hides the pill; it comes back after.
  OtherProgram other;
  if (!other.window()) return "the other X client did not start";
  if (!tavo_testing::wait_until([&] { return x.managed(other.window()); })) return "the window manager did not take the other window on";
  x.move(other.window(), 2200, 300);
  x.activate(other.window());
  x.set_fullscreen(other.window(), true);
  if (!tavo_testing::wait_until([&] { return x.fullscreen_in_front(other.window()); })) {
    return "the window manager did not put the other window full screen in front";
  }
  if (!tavo_testing::wait_until([&] { auto g = x.geometry(mini); return g && !g->mapped; })) {
    return "the pill stayed over a full-screen program: " + where(x.geometry(mini));
  }
  on_main([](tavo_shell::App&) {
    screenshot("mini-timer-hidden-for-full-screen.png");
    return 0;
  });
  x.set_fullscreen(other.window(), false);
  if (!tavo_testing::wait_until([&] { auto g = x.geometry(mini); return g && g->mapped; })) {
    return "the pill did not come back after the full screen ended: " + where(x.geometry(mini));
  }
  const auto back = std::chrono::steady_clock::now();

  // 6. Moved by someone else (as a window manager or a pager would) once the second after its
  // show is over: the pill adopts the spot after the move has settled and saves it.
  std::this_thread::sleep_until(back + 1200ms);
  x.move(mini, 2100, 700);
  const nlohmann::json moved = {{"corner", "bottomLeft"}, {"dx", 180.0}, {"dy", 348.0}, {"monitor", "RIGHT"}};
  if (!tavo_testing::wait_until([&] { return saved_placement() == moved; })) {
    return "after a move by another client state.json holds " + saved_placement().dump() + ", not " + moved.dump();
  }
  return "";
}

std::string SmallWindowsOnTwoMonitors::drive_visibility() {
  XView x;
  if (!x.dpy()) return "no X connection";
  std::uint64_t revision = 0;
  auto settle = [this] { on_main([](tavo_shell::App&) { return 0; }); };
  auto mapped = [&](Window w) { auto g = x.geometry(w); return g && g->mapped; };
  auto hidden = [&](Window w) { auto g = x.geometry(w); return g && !g->mapped; };

  // Switched on before the onboarding is done: the window is made but never shown.
  auto s = snapshot(++revision);
  s->onboarding.completed = false;
  host->apply_snapshot(s);
  if (!tavo_testing::wait_until([&] { return on_main([](tavo_shell::App& app) { return app.has_window("mini"); }); })) {
    return "the mini timer window was not made";
  }
  host->mini_timer_ready();
  host->mini_timer_report_size(100, 32);
  settle();
  const bool shown_early = on_main([](tavo_shell::App& app) { return app.is_visible("mini").value_or(true); });
  if (shown_early || surface::mini::shell_state(*host->mini()).visible) return "the pill showed before the onboarding was done";

  auto onboarded = snapshot(++revision);
  host->apply_snapshot(onboarded);
  Window mini = 0;
  if (!tavo_testing::wait_until([&] {
        mini = on_main([](tavo_shell::App&) { return xid_of("mini"); });
        return mini != 0 && mapped(mini);
      })) {
    return "the pill did not show once the onboarding was done";
  }

  // The same state twice is sent once; a changed one once more.
  const auto sent = surface::mini::states_sent(*host->mini());
  auto same = std::make_shared<ipc::AppSnapshot>(*onboarded);
  same->revision = ++revision;
  host->apply_snapshot(same);
  settle();
  auto two = std::make_shared<ipc::AppSnapshot>(*onboarded);
  two->revision = ++revision;
  two->timers.push_back(two->timers.front());
  two->timers.back().entry_id = "e2";
  host->apply_snapshot(two);
  auto two_again = std::make_shared<ipc::AppSnapshot>(*two);
  two_again->revision = ++revision;
  host->apply_snapshot(two_again);
  settle();
  if (surface::mini::states_sent(*host->mini()) != sent + 1) {
    return "sent " + std::to_string(surface::mini::states_sent(*host->mini()) - sent) + " states for one change";
  }

  // Hidden while idle when the setting says so; back with a running timer.
  auto idle = snapshot(++revision);
  idle->settings.mini_timer.hide_when_idle = true;
  idle->timers.clear();
  host->apply_snapshot(idle);
  if (!tavo_testing::wait_until([&] { return hidden(mini); })) return "the pill stayed with no timer and hideWhenIdle";
  auto running = snapshot(++revision);
  running->settings.mini_timer.hide_when_idle = true;
  host->apply_snapshot(running);
  if (!tavo_testing::wait_until([&] { return mapped(mini); })) return "the pill did not come back with a running timer";

  // A panel over the pill hides it; one beside it does not.
  const auto pill = x.geometry(mini);
  surface::mini::set_panel_state(host->mini(), true, windows::placement::Rect{static_cast<double>(pill->x) - 10, static_cast<double>(pill->y) - 10, 50, 50});
  if (!tavo_testing::wait_until([&] { return hidden(mini); })) return "the pill stayed under the open panel";
  surface::mini::set_panel_state(host->mini(), true, windows::placement::Rect{0, 0, 50, 50});
  if (!tavo_testing::wait_until([&] { return mapped(mini); })) return "the pill hid for a panel elsewhere";
  surface::mini::set_panel_state(host->mini(), false, std::nullopt);

  // Switched off: the window goes.
  auto off = snapshot(++revision);
  off->settings.mini_timer.enabled = false;
  host->apply_snapshot(off);
  if (!tavo_testing::wait_until([&] { return on_main([](tavo_shell::App& app) { return !app.has_window("mini"); }); })) {
    return "the window stayed after the mini timer was switched off";
  }
  return "";
}

std::string SmallWindowsOnTwoMonitors::drive_nudge_retry() {
  XView x;
  if (!x.dpy()) return "no X connection";
  auto s = snapshot(1);
  s->settings.mini_timer.enabled = false;
  ipc::NudgeRequest nudge;
  nudge.id = "n1";
  s->nudge = nudge;
  auto has_card = [this] { return on_main([](tavo_shell::App& app) { return app.has_window("nudge"); }); };
  host->apply_snapshot(s);
  if (!tavo_testing::wait_until([&] { return builds.load() == 1; })) return "the card's window was not asked for";
  // The same nudge again before the spacing has passed: not tried again yet.
  auto again = std::make_shared<ipc::AppSnapshot>(*s);
  again->revision = 2;
  host->apply_snapshot(again);
  on_main([](tavo_shell::App&) { return 0; });
  if (builds.load() != 1 || has_card()) return "the card was tried again at once";
  // Once the spacing has passed, a later snapshot of the same nudge makes the window.
  std::uint64_t revision = 2;
  if (!tavo_testing::wait_until([&] {
        auto later = std::make_shared<ipc::AppSnapshot>(*s);
        later->revision = ++revision;
        host->apply_snapshot(later);
        return has_card();
      })) {
    return "the same nudge never got its window";
  }
  host->nudge_ready();
  Window card = 0;
  if (!tavo_testing::wait_until([&] {
        card = on_main([](tavo_shell::App&) { return xid_of("nudge"); });
        auto g = card ? x.geometry(card) : std::nullopt;
        return g && g->mapped;
      })) {
    return "the card was not shown after its window was made";
  }
  return "";
}

bool shown(const XView& x, Window w) {
  auto g = x.geometry(w);
  return g && g->mapped;
}
bool gone(const XView& x, Window w) {
  auto g = x.geometry(w);
  return g && !g->mapped;
}

void SmallWindowsOnTwoMonitors::save_placement(state::PlacementCorner corner, const std::string& monitor, double dx,
                                               double dy) {
  state->update_runtime([&](state::PersistedRuntime& runtime) {
    state::MiniPlacement placement;
    placement.corner = corner;
    placement.monitor = monitor;
    placement.dx = dx;
    placement.dy = dy;
    runtime.mini_timer.placement = placement;
  });
}

Window SmallWindowsOnTwoMonitors::bring_up_pill(const XView& x) {
  host->apply_snapshot(snapshot(1));
  Window mini = 0;
  if (!tavo_testing::wait_until([&] { return (mini = on_main([](tavo_shell::App&) { return xid_of("mini"); })) != 0; })) {
    return 0;
  }
  host->mini_timer_ready();
  host->mini_timer_report_size(120, 32);
  return tavo_testing::wait_until([&] { return shown(x, mini); }) ? mini : 0;
}

std::string SmallWindowsOnTwoMonitors::drive_fullscreen_watch() {
  XView x;
  if (!x.dpy()) return "no X connection";
  const Window mini = bring_up_pill(x);
  if (mini == 0) return "the pill did not show";
  OtherProgram player("Player");
  OtherProgram editor("Editor");
  if (!player.window() || !editor.window()) return "the other X clients did not start";
  if (!tavo_testing::wait_until([&] { return x.managed(player.window()) && x.managed(editor.window()); })) {
    return "the window manager did not take the other windows on";
  }
  // Both on the pill's monitor.
  x.move(player.window(), 300, 300);
  x.move(editor.window(), 500, 400);

  // Full screen in front: the pill goes as soon as the window manager tells.
  x.activate(player.window());
  x.set_fullscreen(player.window(), true);
  if (!tavo_testing::wait_until([&] { return x.fullscreen_in_front(player.window()); })) {
    return "the window manager did not put the player full screen in front";
  }
  if (!tavo_testing::wait_until([&] { return gone(x, mini); })) return "the pill stayed over the full-screen player";
  on_main([](tavo_shell::App&) {
    screenshot("mini-timer-gone-for-full-screen-player.png");
    return 0;
  });

  // Another window in front: the pill is back, though the player stays full screen behind it.
  x.activate(editor.window());
  if (!tavo_testing::wait_until([&] { return shown(x, mini); })) {
    return "the pill did not come back when another window came to the front";
  }
  // The player in front again, then leaving full screen.
  x.activate(player.window());
  if (!tavo_testing::wait_until([&] { return gone(x, mini); })) return "the pill stayed over the player back in front";
  x.set_fullscreen(player.window(), false);
  if (!tavo_testing::wait_until([&] { return shown(x, mini); })) return "the pill did not come back after the full screen ended";

  // Full screen again, then the watch ends: with nothing left to tell it the player went, the
  // pill does not stay away.
  x.set_fullscreen(player.window(), true);
  if (!tavo_testing::wait_until([&] { return gone(x, mini); })) return "the pill stayed over the player full screen again";
  tracker->stop();
  if (!tavo_testing::wait_until([&] { return shown(x, mini); })) return "the pill stayed hidden after the watch ended";
  if (!x.fullscreen_in_front(player.window())) return "the player left the front meanwhile";
  on_main([](tavo_shell::App&) {
    screenshot("mini-timer-up-without-a-watch.png");
    return 0;
  });
  return "";
}

std::string SmallWindowsOnTwoMonitors::drive_without_watch() {
  XView x;
  if (!x.dpy()) return "no X connection";
  // A full-screen program is in front on the pill's monitor before the pill is made.
  OtherProgram player("Player");
  if (!player.window()) return "the other X client did not start";
  if (!tavo_testing::wait_until([&] { return x.managed(player.window()); })) return "the window manager did not take the player on";
  x.activate(player.window());
  x.set_fullscreen(player.window(), true);
  if (!tavo_testing::wait_until([&] { return x.fullscreen_in_front(player.window()); })) {
    return "the window manager did not put the player full screen in front";
  }
  // Without reports the pill cannot learn when the player leaves, so it stays up.
  if (bring_up_pill(x) == 0) return "the pill did not show without a full-screen watch";
  if (surface::mini::fullscreen_in_front(*host->mini())) return "the pill counts a full-screen program it cannot follow";
  return "";
}

TEST_F(SmallWindowsOnTwoMonitors, MiniTimerGivesWayToAFullScreenWindowInFrontAsTheWindowManagerTells) {
  save_placement(state::PlacementCorner::top_left, "LEFT", 40, 40);
  EXPECT_EQ(run([this] { return drive_fullscreen_watch(); }), "");
}

TEST_F(SmallWindowsOnTwoMonitors, MiniTimerWithoutTheWindowManagersReportsStaysUp) {
  save_placement(state::PlacementCorner::top_left, "LEFT", 40, 40);
  adjust = [](windows::SmallWindowsHost::Deps& deps) {
    deps.mini.watch_front = [](tavo_platform::foreground::FrontListener) {
      return std::unique_ptr<tavo_platform::foreground::FrontSubscription>();
    };
  };
  EXPECT_EQ(run([this] { return drive_without_watch(); }), "");
}

TEST_F(SmallWindowsOnTwoMonitors, ANudgeWhoseWindowFailedIsTriedAgainWithTheSameId) {
  adjust = [this](windows::SmallWindowsHost::Deps& deps) {
    deps.nudge.retry_spacing = 300ms;
    deps.nudge.build = [this](tavo_shell::App& app, const tavo_shell::WindowConfig& config) {
      if (builds.fetch_add(1) == 0) return tavo_core::Result<void, std::string>(tavo_core::err(std::string("no window today")));
      return app.create_window(config);
    };
  };
  EXPECT_EQ(run([this] { return drive_nudge_retry(); }), "");
  EXPECT_EQ(builds.load(), 2);
}

TEST_F(SmallWindowsOnTwoMonitors, MiniTimerKeepsItsCornerFollowsADragAndTheNudgeKeepsClear) {
  // The pill was left in the top-right corner of the right monitor.
  save_placement(state::PlacementCorner::top_right, "RIGHT", 20, 30);
  EXPECT_EQ(run([this] { return drive(); }), "");
}

TEST_F(SmallWindowsOnTwoMonitors, MiniTimerShowsOnlyWhenItsSettingsAndThePanelLetIt) {
  EXPECT_EQ(run([this] { return drive_visibility(); }), "");
}

}  // namespace
}  // namespace tavo_app::testing
