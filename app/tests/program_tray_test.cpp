// The program's tray parts that need no display: the kept snapshot and the mini timer's switch
// from the tray over a real state.

#include <gtest/gtest.h>

#include "state_fixture.hpp"
#include "small_windows/mini/mini.hpp"
#include "startup/program_tray.hpp"

namespace tavo_app::testing {
namespace {

std::shared_ptr<const ipc::AppSnapshot> snapshot_at(std::uint64_t revision) {
  auto s = std::make_shared<ipc::AppSnapshot>();
  s->revision = revision;
  return s;
}

TEST(KeptSnapshot, KeepsTheNewestByRevision) {
  windows::KeptSnapshot kept;
  EXPECT_EQ(kept.get()->revision, 0u);  // the placeholder
  EXPECT_TRUE(kept.keep(snapshot_at(3)));
  EXPECT_FALSE(kept.keep(snapshot_at(2)));  // read back late
  EXPECT_EQ(kept.get()->revision, 3u);
  EXPECT_TRUE(kept.keep(snapshot_at(3)));
  EXPECT_TRUE(kept.keep(snapshot_at(4)));
  EXPECT_EQ(kept.get()->revision, 4u);
}

TEST(KeptSnapshot, ReadsThePanelThemeWhenAsked) {
  windows::KeptSnapshot kept;
  ScopedEnv theme{"TAVO_TRAY_THEME", std::string("Light")};
  EXPECT_FALSE(kept.light());
  kept.read_theme();
  EXPECT_TRUE(kept.light());
}

class MiniTimerFromTheTray : public StateFixture {};

TEST_F(MiniTimerFromTheTray, SwitchesTheSettingAndKeepsItsOtherFields) {
  set_settings([](settings::AppSettings& s) {
    s.mini_timer.enabled = false;
    s.mini_timer.hide_when_idle = true;
  });
  tavo_core::log::Capture log;
  surface::mini::toggle_from_tray(*state, nullptr);
  EXPECT_TRUE(state->settings().mini_timer.enabled);
  EXPECT_TRUE(state->settings().mini_timer.hide_when_idle);
  EXPECT_TRUE(log.contains(tavo_core::log::Level::info, "tavo_app::surface::mini", "mini timer on from the tray menu"));
  EXPECT_TRUE(settings::AppSettings::read(paths.settings_file()).mini_timer.enabled);
  surface::mini::toggle_from_tray(*state, nullptr);
  EXPECT_FALSE(state->settings().mini_timer.enabled);
  EXPECT_TRUE(log.contains(tavo_core::log::Level::info, "tavo_app::surface::mini", "mini timer off from the tray menu"));
}

}  // namespace
}  // namespace tavo_app::testing
