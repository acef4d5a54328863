// The tray's menu and icon in the real toolkit, on the private session bus where no
// notification-area host runs: the menu's items, kinds and states, choices reaching the
// handler with their ids, changes in place, and the icon's picture files.

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "tavo_shell/tray.hpp"
#include "tavo_testing/status_watcher.hpp"

namespace tavo_shell::tray {
namespace {

class Tray : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

std::vector<MenuItem> sample() {
  return {
      MenuItem::normal("open", "Open Tavo"),
      MenuItem::separator(),
      MenuItem::normal("today", "Today · 0:05 tracked", false),
      MenuItem::submenu("more", "More projects",
                        {MenuItem::submenu("client:7", "R&D  01:00",
                                           {MenuItem::check("m:12", "a_b\tc", true, false),
                                            MenuItem::check("m:13", "Website  00:00", false)})}),
      MenuItem::check("mini-timer", "Mini timer", false),
      MenuItem::normal("quit", "Quit"),
  };
}

TEST_F(Tray, TheMenuHoldsTheItemsAsDescribedWithTheirTextsAsWritten) {
  auto menu = Menu::build(sample(), nullptr);
  ASSERT_TRUE(menu) << menu.error();
  EXPECT_EQ((*menu)->items(), sample());
  EXPECT_EQ((*menu)->kind_of("m:12"), MenuItem::Kind::check);
  EXPECT_EQ((*menu)->kind_of("client:7"), MenuItem::Kind::submenu);
  EXPECT_EQ((*menu)->kind_of("nothing"), std::nullopt);
}

TEST_F(Tray, ChoosingAnItemHandsItsIdToTheHandler) {
  std::vector<std::string> chosen;
  auto menu = Menu::build(sample(), [&](const std::string& id) { chosen.push_back(id); });
  ASSERT_TRUE(menu);
  EXPECT_TRUE((*menu)->activate("open"));
  EXPECT_TRUE((*menu)->activate("m:13"));
  EXPECT_FALSE((*menu)->activate("today"));  // disabled
  EXPECT_FALSE((*menu)->activate("m:12"));   // disabled
  EXPECT_FALSE((*menu)->activate("nothing"));
  EXPECT_EQ(chosen, (std::vector<std::string>{"open", "m:13"}));
}

TEST_F(Tray, ItemsChangeInPlaceAndSettingAMarkIsNoChoice) {
  std::vector<std::string> chosen;
  auto menu = Menu::build(sample(), [&](const std::string& id) { chosen.push_back(id); });
  ASSERT_TRUE(menu);
  Menu& m = **menu;
  EXPECT_TRUE(m.set_text("today", "Today · 0:06 tracked"));
  EXPECT_TRUE(m.set_enabled("m:12", true));
  EXPECT_TRUE(m.set_checked("m:12", false));
  EXPECT_TRUE(m.set_checked("mini-timer", true));
  EXPECT_FALSE(m.set_checked("open", true));  // no check item
  EXPECT_FALSE(m.set_text("nothing", "x"));
  EXPECT_FALSE(m.set_text("open", "\xff"));
  EXPECT_TRUE(chosen.empty());

  auto expected = sample();
  expected[2].text = "Today · 0:06 tracked";
  expected[3].children[0].children[0].enabled = true;
  expected[3].children[0].children[0].checked = false;
  expected[4].checked = true;
  EXPECT_EQ(m.items(), expected);
}

TEST_F(Tray, OfTwoItemsWithOneIdTheLaterIsReached) {
  auto menu = Menu::build({MenuItem::normal("x", "first"), MenuItem::normal("x", "second")}, nullptr);
  ASSERT_TRUE(menu);
  EXPECT_TRUE((*menu)->set_text("x", "changed"));
  const auto items = (*menu)->items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "first");
  EXPECT_EQ(items[1].text, "changed");
}

TEST_F(Tray, AnItemWithoutAnIdOrWithATextThatIsNoUtf8IsRefused) {
  auto nameless = Menu::build({MenuItem::normal("", "Open")}, nullptr);
  ASSERT_FALSE(nameless);
  EXPECT_EQ(nameless.error(), "menu item \"Open\" has no id");
  auto garbled = Menu::build({MenuItem::submenu("more", "More", {MenuItem::normal("p", "\xc3")})}, nullptr);
  ASSERT_FALSE(garbled);
  EXPECT_EQ(garbled.error(), "menu item p: the text is not UTF-8");
}

Image square(int side, std::uint8_t red) {
  Image image{side, side, {}};
  for (int i = 0; i < side * side; ++i) image.rgba.insert(image.rgba.end(), {red, 0, 0, 255});
  return image;
}

// Turns the loop until the icon names another picture file than `before`, at most ten
// seconds; whether it did.
bool picture_changed(const TrayIcon& tray, const std::string& before) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (tray.image_file() == before) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

TEST_F(Tray, TheIconKeepsItsPictureInAPrivateFolderAndRemovesItWhenItGoes) {
  std::vector<std::string> chosen;
  TrayOptions options;
  options.id = "tavo-test-tray";
  options.title = "Tavo · 0:05";
  options.image = square(16, 200);
  options.items = sample();
  options.secondary_target = "open";
  auto icon = TrayIcon::create(options, [&](const std::string& id) { chosen.push_back(id); });
  ASSERT_TRUE(icon) << icon.error();
  TrayIcon& tray = **icon;
  EXPECT_FALSE(tray.shown());  // no host on the private bus

  ASSERT_TRUE(picture_changed(tray, ""));
  const std::filesystem::path first = tray.image_file();
  ASSERT_TRUE(std::filesystem::exists(first));
  struct stat folder {};
  ASSERT_EQ(::stat(first.parent_path().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);

  ASSERT_TRUE(tray.set_image(square(24, 10)));
  // Written by a worker: the call returns before the new picture is in place.
  EXPECT_EQ(tray.image_file(), first);
  ASSERT_TRUE(picture_changed(tray, first));
  const std::filesystem::path second = tray.image_file();
  EXPECT_NE(second, first);  // a new name, so hosts do not keep the old picture
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(second));

  auto wrong = tray.set_image(Image{16, 16, std::vector<std::uint8_t>(10)});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "a 16x16 picture needs 16x16x4 bytes, not 10");
  EXPECT_EQ(tray.image_file(), second);

  // A picture asked for before the theme icon is not shown after it.
  ASSERT_TRUE(tray.set_image(square(24, 60)));
  ASSERT_TRUE(tray.set_image(std::nullopt));
  EXPECT_EQ(tray.image_file(), "");
  ASSERT_TRUE(tray.set_image(square(24, 10)));
  ASSERT_TRUE(picture_changed(tray, ""));
  const std::filesystem::path third = tray.image_file();
  // The one asked for before the theme icon leaves no file behind.
  const auto only_the_shown = [&] {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(third.parent_path())) {
      if (entry.path() != third) return false;
      ++files;
    }
    return files == 1;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!only_the_shown() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(only_the_shown());
  EXPECT_EQ(tray.image_file(), third);

  tray.set_title("Tavo · 0:06");
  tray.set_label("Design 0:06");
  EXPECT_EQ(tray.title(), "Tavo · 0:06");
  EXPECT_EQ(tray.label(), "Design 0:06");

  ASSERT_TRUE(tray.set_menu({MenuItem::normal("open", "Open Tavo"), MenuItem::normal("quit", "Quit")}));
  EXPECT_TRUE(tray.menu().activate("quit"));
  EXPECT_FALSE(tray.set_menu({MenuItem::normal("", "broken")}));
  EXPECT_EQ(tray.menu().items().size(), 2u);  // the old menu stays
  EXPECT_EQ(chosen, std::vector<std::string>{"quit"});

  icon->reset();
  EXPECT_FALSE(std::filesystem::exists(third));
  EXPECT_FALSE(std::filesystem::exists(third.parent_path()));
}

TEST_F(Tray, AHostsWatcherTakesTheIconInAndTheIconHearsOfIt) {
  tavo_testing::FakeStatusWatcher watcher;
  ASSERT_TRUE(watcher.owned()) << "needs a session bus (run under dbus-run-session)";
  TrayOptions options;
  options.id = "tavo-test-watched";
  options.title = "Tavo";
  options.items = {MenuItem::normal("open", "Open Tavo")};
  auto icon = TrayIcon::create(options, nullptr);
  ASSERT_TRUE(icon) << icon.error();
  std::vector<bool> heard;
  (*icon)->on_shown_changed([&](bool shown) { heard.push_back(shown); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((watcher.items().empty() || heard.empty()) && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE((*icon)->shown());
  EXPECT_EQ(heard, std::vector<bool>{true});
  ASSERT_EQ(watcher.items().size(), 1u);
}

// An icon that a watcher on the bus has not taken in (here the watcher refused it; on a
// loaded machine the indicator can miss the watcher) is made anew and then taken in.
TEST_F(Tray, AnIconTheWatcherHasNotTakenInIsMadeAnewAndTakenIn) {
  tavo_testing::FakeStatusWatcher watcher(1);
  ASSERT_TRUE(watcher.owned()) << "needs a session bus (run under dbus-run-session)";
  TrayOptions options;
  options.id = "tavo-test-anew";
  options.title = "Tavo · 0:05";
  options.image = square(16, 200);
  options.items = {MenuItem::normal("open", "Open Tavo"), MenuItem::normal("quit", "Quit")};
  options.secondary_target = "open";
  std::vector<std::string> chosen;
  auto icon = TrayIcon::create(options, [&](const std::string& id) { chosen.push_back(id); });
  ASSERT_TRUE(icon) << icon.error();
  TrayIcon& tray = **icon;
  tray.set_label("Design 0:05");
  std::vector<bool> heard;
  tray.on_shown_changed([&](bool shown) { heard.push_back(shown); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!(tray.shown() && !watcher.items().empty()) && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(watcher.refused(), 1);
  ASSERT_EQ(watcher.items().size(), 1u);
  EXPECT_TRUE(tray.shown());
  ASSERT_FALSE(heard.empty());
  EXPECT_TRUE(heard.back());
  // The new indicator shows the icon as it was.
  EXPECT_EQ(tray.title(), "Tavo · 0:05");
  EXPECT_EQ(tray.label(), "Design 0:05");
  EXPECT_TRUE(std::filesystem::exists(tray.image_file()));
  EXPECT_TRUE(tray.menu().activate("quit"));
  EXPECT_EQ(chosen, std::vector<std::string>{"quit"});
}

// Asks the item for a middle click as a host does, over the bus.
void secondary_activate(const tavo_testing::FakeStatusWatcher::ItemAddress& item) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  g_dbus_connection_call(bus, item.bus_name.c_str(), item.path.c_str(), "org.kde.StatusNotifierItem",
                         "SecondaryActivate", g_variant_new("(ii)", 0, 0), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, nullptr, nullptr);
  g_object_unref(bus);
}

bool iterate_until(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

TEST_F(Tray, AMiddleClickIsHeardAsSuchWhileAChoiceOfItsTargetStaysAChoice) {
  tavo_testing::FakeStatusWatcher watcher;
  ASSERT_TRUE(watcher.owned()) << "needs a session bus (run under dbus-run-session)";
  TrayOptions options;
  options.id = "tavo-test-middle";
  options.title = "Tavo";
  options.items = {MenuItem::normal("open", "Open Tavo"), MenuItem::normal("quit", "Quit")};
  options.secondary_target = "open";
  std::vector<std::string> chosen;
  int clicks = 0;
  auto icon = TrayIcon::create(options, [&](const std::string& id) { chosen.push_back(id); });
  ASSERT_TRUE(icon) << icon.error();
  (*icon)->on_secondary_activate([&] { ++clicks; });
  ASSERT_TRUE(iterate_until([&] { return !watcher.addresses().empty(); }));
  const auto item = watcher.addresses().front();

  secondary_activate(item);
  ASSERT_TRUE(iterate_until([&] { return clicks == 1; }));
  EXPECT_TRUE(chosen.empty());
  EXPECT_TRUE((*icon)->menu().activate("open"));
  EXPECT_EQ(chosen, std::vector<std::string>{"open"});
  EXPECT_EQ(clicks, 1);

  // A new menu keeps the click; without a handler the click chooses the target.
  ASSERT_TRUE((*icon)->set_menu(options.items));
  secondary_activate(item);
  ASSERT_TRUE(iterate_until([&] { return clicks == 2; }));
  (*icon)->on_secondary_activate(nullptr);
  secondary_activate(item);
  ASSERT_TRUE(iterate_until([&] { return chosen.size() == 2; }));
  EXPECT_EQ(chosen.back(), "open");
}

}  // namespace
}  // namespace tavo_shell::tray
