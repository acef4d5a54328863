// Global shortcuts on the private X server: a registered combination typed through XTest
// reaches its handler once, on the main thread; a combination another client holds is
// refused with a text that says so; a text is registered once.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tavo_shell/builder.hpp"
#include "tavo_shell/plugins/global_shortcut.hpp"

// Last: Xlib's macros (None, Bool) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#undef None
#undef Bool

namespace tavo_shell::global_shortcut {
namespace {

using namespace std::chrono_literals;

StartInfo start() { return StartInfo{{"/bin/display-test"}, "/"}; }

// Types Ctrl+Alt+T as a keyboard would, through the server's test extension.
void type_ctrl_alt_t() {
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  const KeyCode keys[] = {XKeysymToKeycode(display, XK_Control_L), XKeysymToKeycode(display, XK_Alt_L),
                          XKeysymToKeycode(display, XK_t)};
  for (KeyCode key : keys) XTestFakeKeyEvent(display, key, True, CurrentTime);
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XFlush(display);
}

// Ends the run with code 9 if it is still going after 10 s. The timer goes with the guard:
// left on the default context it would reach a gone App in any later test that iterates it.
class GiveUpAfterTenSeconds {
 public:
  GiveUpAfterTenSeconds() = default;
  GiveUpAfterTenSeconds(const GiveUpAfterTenSeconds&) = delete;
  GiveUpAfterTenSeconds& operator=(const GiveUpAfterTenSeconds&) = delete;
  ~GiveUpAfterTenSeconds() {
    if (source_) g_source_remove(source_);
  }
  void arm(App& app) {
    app_ = &app;
    source_ = g_timeout_add_seconds(10, [](gpointer data) -> gboolean {
      auto* self = static_cast<GiveUpAfterTenSeconds*>(data);
      self->source_ = 0;
      self->app_->request_exit(9);
      return G_SOURCE_REMOVE;
    }, this);
  }

 private:
  App* app_ = nullptr;
  guint source_ = 0;
};

TEST(GlobalShortcutDisplay, APressOfTheCombinationReachesItsHandlerOnTheMainThread) {
  auto plugin = std::make_shared<GlobalShortcutPlugin>();
  std::vector<std::string> presses;
  bool on_main = false;
  tavo_core::Result<void, std::string> again;
  const auto main_thread = std::this_thread::get_id();
  GiveUpAfterTenSeconds give_up;
  Builder builder;
  builder.plugin(plugin).setup([&](App& app) -> tavo_core::Result<void, std::string> {
    EXPECT_TRUE(plugin->available());
    auto registered = plugin->register_shortcut("Ctrl+Alt+T", [&](App& a, const std::string& accelerator, KeyState state) {
      presses.push_back(accelerator + (state == KeyState::pressed ? " pressed" : " released"));
      on_main = std::this_thread::get_id() == main_thread;
      // Grabs may change from inside the handler.
      EXPECT_TRUE(plugin->unregister("Ctrl+Alt+T"));
      a.request_exit(0);
    });
    if (!registered) return registered;
    again = plugin->register_shortcut("ctrl+alt+t", [](App&, const std::string&, KeyState) {});
    app.post(type_ctrl_alt_t);
    give_up.arm(app);
    return {};
  });
  auto code = builder.run(start());
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(presses, std::vector<std::string>{"Ctrl+Alt+T pressed"});
  EXPECT_TRUE(on_main);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "ctrl+alt+t is already registered");
  EXPECT_TRUE(plugin->registered().empty());
}

TEST(GlobalShortcutDisplay, ACombinationAnotherClientHoldsIsRefused) {
  // Another client of the same server grabs Ctrl+Alt+T first.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XGrabKey(other, XKeysymToKeycode(other, XK_t), ControlMask | Mod1Mask, DefaultRootWindow(other), False,
           GrabModeAsync, GrabModeAsync);
  XSync(other, False);

  auto plugin = std::make_shared<GlobalShortcutPlugin>();
  tavo_core::Result<void, std::string> held;
  tavo_core::Result<void, std::string> free_one;
  Builder builder;
  builder.plugin(plugin).setup([&](App& app) -> tavo_core::Result<void, std::string> {
    held = plugin->register_shortcut("Ctrl+Alt+T", [](App&, const std::string&, KeyState) {});
    free_one = plugin->register_shortcut("Ctrl+Alt+Y", [](App&, const std::string&, KeyState) {});
    app.request_exit(0);
    return {};
  });
  auto code = builder.run(start());
  XCloseDisplay(other);
  ASSERT_TRUE(code) << code.error();
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error(), "unable to register Ctrl+Alt+T: another application holds the combination");
  EXPECT_TRUE(free_one) << free_one.error();
}

}  // namespace
}  // namespace tavo_shell::global_shortcut
