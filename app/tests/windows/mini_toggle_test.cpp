// The tray's mini timer item (and a close of the pill) switches the setting over through the
// settings path: settings.json changes, the other two mini timer settings stay.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "state_fixture.hpp"
#include "small_windows/mini/mini.hpp"

namespace tavo_app::testing {
namespace {

class MiniToggle : public StateFixture {};

TEST_F(MiniToggle, FlipsOnlyEnabledAndSavesTheSettings) {
  set_settings([](settings::AppSettings& s) {
    s.mini_timer.enabled = false;
    s.mini_timer.hide_when_idle = true;
    s.mini_timer.hide_from_capture = false;
  });
  surface::mini::toggle_in_background(state, nullptr);
  auto on = state->settings().mini_timer;
  EXPECT_TRUE(on.enabled);
  EXPECT_TRUE(on.hide_when_idle);
  EXPECT_FALSE(on.hide_from_capture);
  std::ifstream file(paths.settings_file());
  const auto saved = nlohmann::json::parse(file, nullptr, false);
  ASSERT_FALSE(saved.is_discarded());
  EXPECT_EQ(saved["miniTimer"]["enabled"], true) << saved.dump();

  surface::mini::toggle_in_background(state, nullptr);
  EXPECT_FALSE(state->settings().mini_timer.enabled);
}

}  // namespace
}  // namespace tavo_app::testing
