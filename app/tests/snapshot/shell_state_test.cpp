// The shell facts the surfaces give the snapshot, by platform, session and tray.

#include <gtest/gtest.h>

#include "state_fixture.hpp"
#include "tavo_app/snapshot/shell_state.hpp"

namespace tavo_app::testing {
namespace {

using ipc::DesktopSession;
using ipc::HostOs;
using ipc::NudgeSurface;

TEST(ShellState, FollowsThePlatformTheSessionAndTheTray) {
  struct Case {
    const char* name;
    HostOs os;
    DesktopSession session;
    bool tray_disabled;
    bool foreground_hidden;
    bool notifications;
    std::size_t tray_kinds;
    bool registered;
    std::optional<bool> icon_outside;
    bool tray_available;
    bool hint;
    bool learning;
    NudgeSurface nudge;
  };
  const Case cases[] = {
      {"windows, icon outside its monitor's area", HostOs::windows, DesktopSession::windows, false, false, true, 1, true,
       true, true, false, true, NudgeSurface::window},
      {"windows, icon inside", HostOs::windows, DesktopSession::windows, false, false, true, 1, true, false, true, true,
       true, NudgeSurface::window},
      {"windows, no icon rectangle", HostOs::windows, DesktopSession::windows, false, false, true, 1, true,
       std::nullopt, true, true, true, NudgeSurface::window},
      {"windows, tray not registered yet", HostOs::windows, DesktopSession::windows, false, false, true, 1, false,
       std::nullopt, false, false, true, NudgeSurface::window},
      {"x11 with a tray", HostOs::linux_, DesktopSession::x11, false, false, true, 1, true, std::nullopt, true, false,
       true, NudgeSurface::window},
      {"x11, the application in front hidden", HostOs::linux_, DesktopSession::x11, false, true, true, 1, true,
       std::nullopt, true, false, false, NudgeSurface::window},
      {"x11, tray switched off", HostOs::linux_, DesktopSession::x11, true, false, true, 1, true, std::nullopt, false,
       false, true, NudgeSurface::notification},
      {"x11 without a kind of tray or notifications", HostOs::linux_, DesktopSession::x11, false, false, false, 0,
       false, std::nullopt, false, false, true, NudgeSurface::panel_card},
      {"wayland", HostOs::linux_, DesktopSession::wayland, false, false, true, 1, true, std::nullopt, true, false,
       false, NudgeSurface::notification},
      {"wayland without notifications", HostOs::linux_, DesktopSession::wayland, false, false, false, 1, true,
       std::nullopt, true, false, false, NudgeSurface::panel_card},
      {"macos", HostOs::macos, DesktopSession::macos, false, false, false, 1, true, std::nullopt, true, false, true,
       NudgeSurface::window},
      {"another system", HostOs::other, DesktopSession::unknown, false, false, true, 0, false, std::nullopt, false,
       false, false, NudgeSurface::notification},
  };
  for (const Case& c : cases) {
    FakeSurface surface;
    surface.facts = surface::PlatformFacts{c.os, c.session, c.tray_disabled, c.foreground_hidden, c.notifications,
                                           std::nullopt};
    surface.tray_kinds = c.tray_kinds;
    surface.registered = c.registered;
    surface.icon_outside = c.icon_outside;
    const auto facts = snapshot::shell_state(surface);
    EXPECT_EQ(facts.tray_available, c.tray_available) << c.name;
    EXPECT_EQ(facts.show_tray_hint, c.hint) << c.name;
    EXPECT_EQ(facts.app_learning_available, c.learning) << c.name;
    EXPECT_EQ(facts.nudge_surface, c.nudge) << c.name;
    EXPECT_EQ(facts.session, c.session) << c.name;
  }
}

TEST(ShellState, AsksTheSurfacesEachTime) {
  FakeSurface surface;
  surface.autostart = true;
  surface.visible = true;
  surface.mode = ipc::PanelMode::window;
  surface.toggle = "\"/opt/Tavo Apps/tavo\" --toggle";
  auto facts = snapshot::shell_state(surface);
  EXPECT_TRUE(facts.autostart_active);
  EXPECT_TRUE(facts.panel_visible);
  EXPECT_EQ(facts.panel_mode, ipc::PanelMode::window);
  EXPECT_EQ(facts.toggle_command, "\"/opt/Tavo Apps/tavo\" --toggle");
  surface.autostart = false;
  EXPECT_FALSE(snapshot::shell_state(surface).autostart_active);
}

TEST(ShellSnapshot, WritesTheSurfacesFieldsAndLeavesTheRest) {
  FakeSurface surface;
  surface.facts.notifications = false;
  surface.tray_kinds = 0;
  ipc::AppSnapshot snapshot;
  snapshot.shell.locale = "de-DE";
  snapshot.shell.os = HostOs::windows;
  snapshot::shell_snapshot(surface, "de", snapshot);
  EXPECT_EQ(snapshot.shell.hotkey.message, "de");
  EXPECT_EQ(snapshot.shell.locale, "de-DE");
  EXPECT_EQ(snapshot.shell.os, HostOs::windows);
  EXPECT_FALSE(snapshot.nudge);  // no nudge, none made up

  snapshot.nudge = ipc::NudgeRequest{};
  snapshot::shell_snapshot(surface, "en", snapshot);
  EXPECT_EQ(snapshot.nudge->surface, NudgeSurface::panel_card);
}

}  // namespace
}  // namespace tavo_app::testing
