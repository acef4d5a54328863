#include <gtest/gtest.h>

#include "foreground/classify.hpp"
#include "foreground/state.hpp"
#include "platform_support.hpp"

namespace tavo_platform::foreground {
namespace {

using testing::at;

class TrackerCounts : public ::testing::Test {
 protected:
  std::shared_ptr<testing::FakeWallClock> clock_ = std::make_shared<testing::FakeWallClock>(at(9));
  TrackerState state_{clock_};
  void after(double seconds) { clock_->advance_millis(static_cast<std::int64_t>(seconds * 1000)); }
  const App editor_{"linux:code", "Code"};
  const App terminal_{"linux:xterm", "XTerm"};
};

TEST_F(TrackerCounts, TheShellTakingTheFrontKeepsTheEditorAndItsTime) {
  state_.record_sample(editor_);
  after(30);
  state_.record_sample(ShellWindow{});
  const auto shell_at = clock_->now();
  after(10);
  auto current = state_.current_app();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->bundle_id, "linux:code");
  EXPECT_EQ(current->seen_at, shell_at);  // while the shell is in front
  EXPECT_FALSE(state_.no_app_in_front());

  state_.record_sample(editor_);
  after(5);
  EXPECT_EQ(state_.current_app()->seen_at, clock_->now());  // in front again: up to now
  EXPECT_EQ(state_.take_dominant(), DominantApp(editor_));
}

TEST_F(TrackerCounts, ThisApplicationsOwnWindowCountsLikeTheShell) {
  state_.record_sample(editor_);
  after(10);
  state_.record_sample(OwnProcess{});
  const auto own_at = clock_->now();
  after(50);
  EXPECT_EQ(state_.current_app()->seen_at, own_at);
  EXPECT_FALSE(state_.no_app_in_front());
  EXPECT_EQ(state_.take_dominant(), DominantApp(editor_));
}

TEST_F(TrackerCounts, RefocusingTheSameApplicationKeepsItsStart) {
  state_.record_sample(editor_);
  const auto since = clock_->now();
  after(10);
  state_.record_sample(editor_);
  after(10);
  // Another executable of the same file name with another display name: the name changes.
  state_.record_sample(App{"linux:code", "Code - Insiders"});
  const auto current = state_.current_app();
  EXPECT_EQ(current->name, "Code - Insiders");
  EXPECT_EQ(current->seen_at, clock_->now());
  state_.record_sample(terminal_);
  EXPECT_NE(state_.current_app()->seen_at, since);
}

TEST_F(TrackerCounts, TheDominantApplicationOfAMinute) {
  struct Case {
    const char* name;
    double app_seconds;
    double no_app_seconds;
    DominantApp expected;
  };
  const std::vector<Case> cases = {
      {"40 s in the editor, 20 s without an application", 40, 20, App{"linux:code", "Code"}},
      {"20 s in the editor, 40 s without an application", 20, 40, NoApp{}},
      {"equal: the application wins", 30, 30, App{"linux:code", "Code"}},
      {"only time without an application", 0, 30, NoApp{}},
  };
  for (const auto& c : cases) {
    auto clock = std::make_shared<testing::FakeWallClock>(at(9));
    TrackerState state(clock);
    state.record_sample(editor_);
    clock->advance_millis(static_cast<std::int64_t>(c.app_seconds * 1000));
    state.record_sample(NoApp{});
    clock->advance_millis(static_cast<std::int64_t>(c.no_app_seconds * 1000));
    EXPECT_EQ(state.take_dominant(), c.expected) << c.name;
  }
}

TEST_F(TrackerCounts, NothingCountedAndASecondAskRightAfter) {
  EXPECT_EQ(state_.take_dominant(), DominantApp(Nothing{}));
  state_.record_sample(editor_);
  after(60);
  EXPECT_EQ(state_.take_dominant(), DominantApp(editor_));
  EXPECT_EQ(state_.take_dominant(), DominantApp(Nothing{}));  // no time since the first ask
  after(5);
  EXPECT_EQ(state_.take_dominant(), DominantApp(editor_));
}

TEST_F(TrackerCounts, EqualSecondsGoToTheSmallerId) {
  state_.record_sample(terminal_);
  after(20);
  state_.record_sample(editor_);
  after(20);
  EXPECT_EQ(state_.take_dominant(), DominantApp(editor_));  // "linux:code" < "linux:xterm"
}

TEST_F(TrackerCounts, NoAppInFrontAndAClockThatWentBack) {
  state_.record_sample(editor_);
  state_.record_sample(NoApp{});
  EXPECT_TRUE(state_.no_app_in_front());
  state_.record_sample(NoWindow{});
  EXPECT_TRUE(state_.no_app_in_front());  // no window changes nothing
  state_.record_sample(editor_);
  EXPECT_FALSE(state_.no_app_in_front());
  clock_->set(at(8));  // the wall clock went back: no negative time
  EXPECT_EQ(state_.take_dominant(), DominantApp(Nothing{}));
}

TEST(ClassifyWindow, FirstMatchWins) {
  using classify::WindowFacts;
  struct Case {
    const char* name;
    WindowFacts facts;
    ForegroundSample expected;
  };
  const std::uint32_t own = 4242;
  const std::vector<Case> cases = {
      {"this process", {own, "code", "Code", false, "/usr/bin/code", "Code"}, OwnProcess{}},
      {"a dock", {17, "x", "X", true, "/usr/bin/x", std::nullopt}, ShellWindow{}},
      {"a panel by its class", {17, "xfce4-panel", "Xfce4-Panel", false, "/usr/bin/xfce4-panel", std::nullopt},
       ShellWindow{}},
      {"no executable", {0, "code", "Code", false, std::nullopt, std::nullopt}, NoApp{}},
      {"a blank executable", {17, "code", "Code", false, "  ", std::nullopt}, NoApp{}},
      {"a screen locker", {17, "l", "L", false, "/usr/bin/XScreenSaver", std::nullopt}, ShellWindow{}},
      {"an application with a display name",
       {17, "code", "Code", false, "/usr/share/code/Code", "Visual Studio Code"},
       App{"linux:code", "Visual Studio Code"}},
      {"without one it is named by its file", {17, "t", "T", false, "/opt/My.Tool", std::nullopt},
       App{"linux:my.tool", "My.Tool"}},
  };
  for (const auto& c : cases) EXPECT_EQ(classify::classify_window(c.facts, own), c.expected) << c.name;
}

}  // namespace
}  // namespace tavo_platform::foreground
