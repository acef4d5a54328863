// Global shortcuts without a display: the accelerator's keybinder form, and a session that
// cannot grab keys refusing every registration instead of crashing.

#include <gtest/gtest.h>

#include "tavo_shell/plugins/global_shortcut.hpp"

namespace tavo_shell::global_shortcut {
namespace {

TEST(GlobalShortcut, AcceleratorsTakeTheirKeybinderForm) {
  struct Case {
    const char* accelerator;
    const char* form;
  };
  const Case cases[] = {
      {"Ctrl+Alt+T", "<Control><Alt>t"},     {"ctrl + shift + x", "<Control><Shift>x"},
      {"Super+Space", "<Super>space"},       {"Ctrl+F5", "<Control>F5"},
      {"Alt+PageUp", "<Alt>Page_Up"},        {"Ctrl+Ctrl+Enter", "<Control>Return"},
      {"Shift+Super+1", "<Shift><Super>1"},  {"Control+Alt+Super+T", "<Control><Alt><Super>t"},
  };
  for (const auto& c : cases) {
    auto form = keybinder_form(c.accelerator);
    ASSERT_TRUE(form) << c.accelerator << ": " << form.error();
    EXPECT_EQ(*form, c.form) << c.accelerator;
  }
}

TEST(GlobalShortcut, AcceleratorsWithoutAKeyOrModifierOrWithUnknownNamesFail) {
  struct Case {
    const char* accelerator;
    const char* error;
  };
  const Case cases[] = {
      {"T", "no modifier in T"},
      {"Ctrl+Alt", "no key in Ctrl+Alt"},
      {"", "no key in "},
      {"Ctrl+Nonsense", "unknown key Nonsense in Ctrl+Nonsense"},
      {"Ctrl+A+B", "more than one key in Ctrl+A+B"},
  };
  for (const auto& c : cases) {
    auto form = keybinder_form(c.accelerator);
    ASSERT_FALSE(form) << c.accelerator;
    EXPECT_EQ(form.error(), c.error);
  }
}

TEST(GlobalShortcut, WithoutAnX11SessionRegistrationFailsAndNothingIsGrabbed) {
  // Never set up with a display, like a plugin on Wayland.
  GlobalShortcutPlugin plugin;
  EXPECT_FALSE(plugin.available());
  EXPECT_TRUE(plugin.parse("Ctrl+Alt+T"));
  auto registered = plugin.register_shortcut("Ctrl+Alt+T", [](App&, const std::string&, KeyState) {});
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.error(), "global shortcuts need an X11 session");
  EXPECT_TRUE(plugin.registered().empty());
  EXPECT_FALSE(plugin.unregister("Ctrl+Alt+T"));
}

}  // namespace
}  // namespace tavo_shell::global_shortcut
