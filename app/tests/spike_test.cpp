#include "tavo_app/state/spike.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "test_support.hpp"

namespace tavo_app::spike {
namespace {

TEST(CtrlSuperT, RecognisesItsWrittenForms) {
  struct Case {
    const char* text;
    bool recognised;
  };
  const Case cases[] = {
      {"Ctrl+Super+T", true},           {"ctrl + meta + t", true},   {"Super+T+Ctrl", true},
      {"CmdOrCtrl+Control+KeyT", true}, {"Ctrl+Super+T+", true},     {"Control+Ctrl+Super+T", true},
      {"Ctrl+Super+KeyKeyT", true},     {"Ctrl+Alt+Super+T", false}, {"Ctrl+Super", false},
      {"Ctrl+Super+TT", false},         {"Ctrl+Shift+Super+T", false}, {"Alt+Super+T", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_ctrl_super_t(c.text), c.recognised) << c.text;
}

TEST(NormalizeTestSettings, OnlyATestBuildChangesAnything) {
  settings::AppSettings s;
  s.launch_at_login = true;
  s.backup.auto_enabled = true;
  s.toggle_shortcut = "Ctrl+Super+T";
  settings::AppSettings copy = s;
  EXPECT_FALSE(normalize_test_settings(copy, false));
  EXPECT_EQ(copy, s);

  EXPECT_TRUE(normalize_test_settings(s, true));
  EXPECT_FALSE(s.launch_at_login);
  EXPECT_FALSE(s.backup.auto_enabled);
  EXPECT_EQ(s.toggle_shortcut, "Ctrl+Alt+Super+T");
  EXPECT_FALSE(normalize_test_settings(s, true));  // already normal
}

class TestBuildDefaults : public ::testing::Test {
 protected:
  void run(bool probe) {
    TestBuildState target{[this](const TestBuildState::Step& step) {
                            std::lock_guard lock(lock_);
                            ++lock_takes_;
                            step(settings_, runtime_);
                          },
                          paths_};
    apply_test_build_defaults(target, probe);
  }
  testing::TempDir dir_;
  paths::AppPaths paths_{dir_.path() / "data", dir_.path() / "config"};
  std::mutex lock_;
  int lock_takes_ = 0;
  settings::AppSettings settings_;
  state::PersistedRuntime runtime_;
};

TEST_F(TestBuildDefaults, AProbeWithNormalSettingsWritesOnlyTheStateFile) {
  settings_.toggle_shortcut = "Ctrl+Alt+T";
  runtime_.agent_tracking_enabled.claude = true;
  run(true);
  EXPECT_FALSE(std::filesystem::exists(paths_.settings_file()));
  ASSERT_TRUE(std::filesystem::exists(paths_.state_file()));
  EXPECT_EQ(runtime_.agent_tracking_enabled, state::AgentTrackingFlags{});
  EXPECT_EQ(state::PersistedRuntime::load(paths_.state_file()).agent_tracking_enabled, state::AgentTrackingFlags{});
  EXPECT_EQ(lock_takes_, 2);  // once per step, never both at once
}

TEST_F(TestBuildDefaults, AProbeMovesTheShortcutAndSavesTheSettings) {
  settings_.toggle_shortcut = "Ctrl+Super+T";
  run(true);
  EXPECT_EQ(settings_.toggle_shortcut, "Ctrl+Alt+Super+T");
  ASSERT_TRUE(std::filesystem::exists(paths_.settings_file()));
  EXPECT_EQ(settings::AppSettings::read(paths_.settings_file()).toggle_shortcut, "Ctrl+Alt+Super+T");
}

TEST_F(TestBuildDefaults, ANormalRunTouchesNothing) {
  settings_.toggle_shortcut = "Ctrl+Super+T";
  settings_.launch_at_login = true;
  run(false);
  EXPECT_EQ(settings_.toggle_shortcut, "Ctrl+Super+T");
  EXPECT_TRUE(settings_.launch_at_login);
  EXPECT_FALSE(std::filesystem::exists(paths_.settings_file()));
  EXPECT_FALSE(std::filesystem::exists(paths_.state_file()));
}

TEST_F(TestBuildDefaults, AFailedSaveIsLoggedAndTheValuesStay) {
  // A file where the folders should be makes both saves fail.
  testing::write_file(dir_.path() / "blocker", "x");
  paths_ = paths::AppPaths{dir_.path() / "blocker" / "data", dir_.path() / "blocker" / "config"};
  settings_.toggle_shortcut = "Ctrl+Super+T";
  runtime_.agent_tracking_enabled.codex = true;
  tavo_core::log::Capture capture;
  run(true);
  EXPECT_EQ(settings_.toggle_shortcut, "Ctrl+Alt+Super+T");
  EXPECT_FALSE(runtime_.agent_tracking_enabled.codex);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_app::spike", "test build: settings not saved: "));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_app::state", "runtime state not saved: "));
}

}  // namespace
}  // namespace tavo_app::spike
