// Surface actions over a real state and store: they return at once, their work runs on the
// runtime, and a failure is one warning made of the label and the error.

#include "tavo_app/startup/surface_actions.hpp"

#include <gtest/gtest.h>

#include "state_fixture.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_testing/wait_until.hpp"

namespace tavo_app::testing {
namespace {

using tavo_core::log::Level;

class StateShell final : public shell::ShellControl {
 public:
  explicit StateShell(std::shared_ptr<state::AppState> state) : state_(std::move(state)) {}
  std::shared_ptr<state::AppState> registered_state() const override { return state_; }
  std::shared_ptr<surface::Surface> surface() const override { return nullptr; }
  void request_exit(int) override {}

 private:
  std::shared_ptr<state::AppState> state_;
};

class SurfaceActionsTest : public StateFixture {
 protected:
  std::shared_ptr<runtime::Runtime> runtime = std::make_shared<runtime::Runtime>(runtime::Runtime::Options{1, 2});
};

TEST_F(SurfaceActionsTest, TimerActionsStartAndStopInTheStore) {
  const std::string project = add_project("Website");
  surface::SurfaceActions actions(std::make_shared<StateShell>(state), runtime);
  ipc::StartTimerRequest request;
  request.project_id = project;
  request.source = orchestrator::timers::StartSource::tray;
  actions.start_timer(request);
  ASSERT_TRUE(tavo_testing::wait_until([&] { return running_count() == 1; }));
  actions.stop_timer(query_text("SELECT id FROM time_entry WHERE is_running = 1"));
  EXPECT_TRUE(tavo_testing::wait_until([&] { return running_count() == 0; }));

  actions.start_timer(request);
  ASSERT_TRUE(tavo_testing::wait_until([&] { return running_count() == 1; }));
  actions.stop_all_timers();
  EXPECT_TRUE(tavo_testing::wait_until([&] { return running_count() == 0; }));
}

TEST_F(SurfaceActionsTest, AFailedStartIsOneWarningWithTheLabelAndChangesNothing) {
  tavo_core::log::Capture log;
  surface::SurfaceActions actions(std::make_shared<StateShell>(state), runtime);
  ipc::StartTimerRequest request;
  request.project_id = "no-such-project";
  request.source = orchestrator::timers::StartSource::tray;
  actions.start_timer(request);
  const auto warned = [&] {
    std::size_t n = 0;
    for (const auto& r : log.records()) {
      n += r.level == Level::warn && r.target == surface::kActionsLogTarget && r.message.starts_with("start_timer: ");
    }
    return n;
  };
  ASSERT_TRUE(tavo_testing::wait_until([&] { return warned() == 1; }));
  EXPECT_EQ(running_count(), 0);
}

TEST_F(SurfaceActionsTest, WithoutTheStateTheTimerActionsSayTavoIsStarting) {
  tavo_core::log::Capture log;
  surface::SurfaceActions actions(std::make_shared<StateShell>(nullptr), runtime);
  actions.stop_all_timers();
  EXPECT_TRUE(tavo_testing::wait_until([&] { return log.contains(Level::warn, surface::kActionsLogTarget, "stop_all_timers: Tavo is starting"); }));
}

TEST_F(SurfaceActionsTest, ABodyThatThrowsIsLoggedWithItsLabel) {
  tavo_core::log::Capture log;
  surface::spawn_action(*runtime, "nudge_act", []() -> surface::ActionOutcome { throw std::runtime_error("boom"); });
  EXPECT_TRUE(tavo_testing::wait_until([&] { return log.contains(Level::warn, surface::kActionsLogTarget, "nudge_act: task panicked: boom"); }));
}

}  // namespace
}  // namespace tavo_app::testing
