// The mini timer's and the nudge card's commands through the dispatcher: what each decodes and
// hands to the windows, which page may call it, and that none answers before the windows exist
// with anything but null (or the idle state).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <vector>

#include "command_dispatch_fixture.hpp"
#include "tavo_app/small_windows/surface.hpp"

namespace tavo_app::testing {
namespace {

using nlohmann::json;

class RecordingWindows final : public surface::SmallWindows {
 public:
  ipc::MiniTimerView mini_timer_ready() override {
    note("ready");
    ipc::MiniTimerView view;
    view.a11y_label = "from the windows";
    return view;
  }
  void mini_timer_report_size(double w, double h) override { note("size " + fmt(w) + " " + fmt(h)); }
  void mini_timer_reset_position() override { note("reset"); }
  void mini_timer_pointer(ipc::MiniPointerPhase phase, double dx, double dy) override {
    note("pointer " + std::to_string(static_cast<int>(phase)) + " " + fmt(dx) + " " + fmt(dy));
  }
  void nudge_ready() override { note("nudge ready"); }
  void nudge_report_height(const std::string& id, double height) override { note("height " + id + " " + fmt(height)); }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  static std::string fmt(double v) { return json(v).dump(); }
  void note(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

class SmallWindowCommands : public CommandDispatchWith<json, StateShell> {
 protected:
  void SetUp() override {
    CommandDispatchWith::SetUp();
    env.small_windows = slot;
  }
  void start_publisher() override {}

  std::shared_ptr<surface::SmallWindowsSlot> slot = std::make_shared<surface::SmallWindowsSlot>();
  std::shared_ptr<RecordingWindows> windows = std::make_shared<RecordingWindows>();
};

TEST_F(SmallWindowCommands, BeforeTheWindowsExistEveryReportIsDroppedAndTheStateIsIdle) {
  auto [ok, state] = call("mini_timer_ready", json::object(), "mini");
  ASSERT_TRUE(ok) << state;
  EXPECT_EQ(state["iconState"], "idle");
  auto [sized, answer] = call("mini_timer_report_size", {{"width", 120}, {"height", 32}}, "mini");
  EXPECT_TRUE(sized);
  EXPECT_TRUE(answer.is_null());
}

TEST_F(SmallWindowCommands, DecodeTheirArgumentsAndReachTheWindows) {
  ASSERT_TRUE(slot->attach(windows));
  struct Case {
    const char* command;
    json args;
    const char* window;
    const char* reaches;
  } cases[] = {
      {"mini_timer_report_size", {{"width", 120.5}, {"height", 40}}, "mini", "size 120.5 40.0"},
      {"mini_timer_pointer", {{"phase", "dragMove"}, {"dx", 3}, {"dy", -2}}, "mini", "pointer 3 3.0 -2.0"},
      {"mini_timer_pointer", {{"phase", "down"}, {"dx", 10}, {"dy", 5}}, "mini", "pointer 0 10.0 5.0"},
      {"mini_timer_reset_position", json::object(), "main", "reset"},
      {"nudge_ready", json::object(), "nudge", "nudge ready"},
      {"nudge_report_height", {{"nudgeId", "n1"}, {"height", 120.2}}, "nudge", "height n1 120.2"},
  };
  for (const auto& c : cases) {
    auto [ok, answer] = call(c.command, c.args, c.window);
    EXPECT_TRUE(ok) << c.command << ": " << answer;
    EXPECT_TRUE(answer.is_null()) << c.command;
    ASSERT_FALSE(windows->calls().empty()) << c.command;
    EXPECT_EQ(windows->calls().back(), c.reaches) << c.command;
  }
  auto [ok, state] = call("mini_timer_ready", json::object(), "mini");
  EXPECT_TRUE(ok);
  EXPECT_EQ(state["a11yLabel"], "from the windows");
  EXPECT_EQ(windows->calls().back(), "ready");
}

TEST_F(SmallWindowCommands, RefuseArgumentsThatDoNotDecode) {
  ASSERT_TRUE(slot->attach(windows));
  EXPECT_FALSE(call("mini_timer_pointer", {{"phase", "wiggle"}, {"dx", 0}, {"dy", 0}}, "mini").first);
  EXPECT_FALSE(call("mini_timer_report_size", {{"width", "wide"}, {"height", 32}}, "mini").first);
  EXPECT_FALSE(call("nudge_report_height", {{"height", 80}}, "nudge").first) << "no nudge id";
  EXPECT_TRUE(windows->calls().empty());
}

}  // namespace
}  // namespace tavo_app::testing
