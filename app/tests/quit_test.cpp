#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "tavo_app/process/lifecycle_flags.hpp"
#include "tavo_app/orchestrator/quit.hpp"
#include "tavo_app/orchestrator/ordinary_quit.hpp"
#include "tavo_app/startup/run.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/startup/second_instance.hpp"
#include "tavo_app/process/teardown.hpp"
#include "tavo_testing/wait_until.hpp"

// The quit paths share process-wide marks that are set once, so every scenario runs in a
// child process of its own (a death test) and reports through its exit code.
namespace tavo_app::testing {
namespace {

using namespace std::chrono_literals;

class FakeShell final : public shell::ShellControl {
 public:
  std::shared_ptr<state::AppState> registered_state() const override { return nullptr; }
  std::shared_ptr<surface::Surface> surface() const override { return nullptr; }
  void request_exit(int code) override {
    std::lock_guard lock(mutex);
    exits.push_back(code);
  }
  std::vector<int> exit_codes() {
    std::lock_guard lock(mutex);
    return exits;
  }
  std::mutex mutex;
  std::vector<int> exits;
};

TEST(QuitDeathTest, TwoQuitRequestsRunOneTeardownAndExitOnceWithZero) {
  EXPECT_EXIT(
      {
        auto shell = std::make_shared<FakeShell>();
        orchestrator::windows::request_quit(shell);
        orchestrator::windows::request_quit(shell);
        const bool one = tavo_testing::wait_until([&] { return shell->exit_codes().size() == 1; });
        std::this_thread::sleep_for(50ms);
        std::_Exit(one && shell->exit_codes() == std::vector<int>{0} &&
                           lifecycle::flags().services_stopped.is_set()
                       ? 0
                       : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(QuitDeathTest, TheOrchestratorStopRunsOnceAndAQuitAfterItOnlyLogs) {
  EXPECT_EXIT(
      {
        auto shell = std::make_shared<FakeShell>();
        teardown::stop_orchestrator_step(*shell);
        const bool stopped = lifecycle::flags().services_stopped.is_set() && lifecycle::flags().quit_in_progress.load();
        teardown::stop_orchestrator_step(*shell);
        orchestrator::windows::request_quit(shell);
        std::this_thread::sleep_for(50ms);
        std::_Exit(stopped && shell->exit_codes().empty() ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(QuitDeathTest, AnOrchestratorStopAfterAQuitDoesNothing) {
  EXPECT_EXIT(
      {
        auto shell = std::make_shared<FakeShell>();
        orchestrator::windows::request_quit(shell);
        tavo_testing::wait_until([&] { return shell->exit_codes().size() == 1; });
        teardown::stop_orchestrator_step(*shell);
        std::this_thread::sleep_for(50ms);
        std::_Exit(shell->exit_codes() == std::vector<int>{0} ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(QuitDeathTest, LoopEndAfterAFinishedQuitDoesNotWaitOrHurry) {
  EXPECT_EXIT(
      {
        auto shell = std::make_shared<FakeShell>();
        orchestrator::windows::request_quit(shell);
        tavo_testing::wait_until([&] { return lifecycle::flags().services_stopped.is_set(); });
        const auto start = std::chrono::steady_clock::now();
        orchestrator::quit::on_session_end(shell, 3000ms);
        const bool quick = std::chrono::steady_clock::now() - start < 1s;
        std::_Exit(quick && !teardown::hurried() ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(QuitDeathTest, LoopEndWithoutAQuitStopsTheServicesAndHurriesWithoutAnExitRequest) {
  EXPECT_EXIT(
      {
        auto shell = std::make_shared<FakeShell>();
        orchestrator::quit::on_session_end(shell, 3000ms);
        std::_Exit(lifecycle::flags().services_stopped.is_set() && teardown::hurried() &&
                           lifecycle::flags().quit_in_progress.load() && shell->exit_codes().empty()
                       ? 0
                       : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(QuitDeathTest, AConsoleEventArmsTheWatchdogWhichEndsAStuckQuitWithOne) {
  EXPECT_EXIT(
      {
        auto shell = std::make_shared<FakeShell>();
        // A quit already runs and never finishes.
        lifecycle::flags().quit_in_progress.store(true);
        orchestrator::quit::request_quit(shell, "CTRL_C_EVENT", 100ms);
        orchestrator::quit::request_quit(shell, "CTRL_C_EVENT", 100ms);  // no second watchdog
        std::this_thread::sleep_for(5s);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(QuitDeathTest, ConsoleSignalsAreNamedAsTheConsoleEvents) {
  EXPECT_EQ(orchestrator::quit::console_event_name(SIGINT), "CTRL_C_EVENT");
  EXPECT_EQ(orchestrator::quit::console_event_name(SIGTERM), "CTRL_BREAK_EVENT");
  EXPECT_EQ(orchestrator::quit::console_event_name(SIGHUP), "CTRL_CLOSE_EVENT");
  EXPECT_EQ(orchestrator::quit::console_event_name(SIGUSR1), std::nullopt);
}

TEST(QuitDeathTest, SigtermReachesTheQuitPath) {
  EXPECT_EXIT(
      {
        auto shell = std::make_shared<FakeShell>();
        orchestrator::quit::block_console_signals();
        orchestrator::quit::install_signal_handler(shell);
        ::kill(::getpid(), SIGTERM);
        const bool quit = tavo_testing::wait_until([&] { return shell->exit_codes() == std::vector<int>{0}; });
        std::_Exit(quit ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(QuitDeathTest, TheQuitThreadsEndAndAreJoinedAtTheEndWithoutTheWatchdogFiring) {
  EXPECT_EXIT(
      {
        auto shell = std::make_shared<FakeShell>();
        orchestrator::quit::block_console_signals();
        orchestrator::quit::install_signal_handler(shell);
        // The console event arms a watchdog far beyond the test's budget, and its quit ends.
        orchestrator::quit::request_quit(shell, "CTRL_C_EVENT", 60s);
        const bool quit = tavo_testing::wait_until([&] { return shell->exit_codes() == std::vector<int>{0}; });
        const auto start = std::chrono::steady_clock::now();
        // Joins the signal waiter, the watchdog and the quit thread: none sleeps its time out.
        orchestrator::quit::end_quit_threads();
        const bool prompt = std::chrono::steady_clock::now() - start < 5s;
        std::_Exit(quit && prompt ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Teardown, HurriedWaitIsCappedAndATaskThatEndsCounts) {
  std::promise<void> never;
  const std::shared_future<void> pending = never.get_future().share();
  std::promise<void> done;
  done.set_value();
  EXPECT_TRUE(teardown::join_with_deadline(done.get_future().share(), 10ms));
  EXPECT_FALSE(teardown::join_with_deadline(pending, 20ms));
}

TEST(Teardown, TheAgentTrackingWaitSendsTheStopFirstAndWaitsForTheRunner) {
  std::promise<void> runner;
  const auto runner_done = runner.get_future().share();
  EXPECT_TRUE(teardown::stop_and_join_on_thread({[&] { runner.set_value(); }, runner_done, 6000ms}));

  std::promise<void> never;
  bool stopped = false;
  EXPECT_FALSE(teardown::wait_for_agent_tracking({[&] { stopped = true; }, never.get_future().share(), 20ms}));
  EXPECT_TRUE(stopped);
}

TEST(TeardownDeathTest, HurryBeforeTheWaitGrantsAtMostTheCap) {
  EXPECT_EXIT(
      {
        std::promise<void> never;
        const std::shared_future<void> pending = never.get_future().share();
        teardown::hurry();
        const auto start = std::chrono::steady_clock::now();
        const bool ended = teardown::join_with_deadline(pending, 6000ms);
        const auto waited = std::chrono::steady_clock::now() - start;
        // Capped: well short of the 6 s the caller asked for, whatever the load of the machine.
        std::_Exit(!ended && waited >= 1400ms && waited < 5000ms ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SecondStart, TheWholeListGoesOnTellingWhetherTheDeepLinkPathTookItsLink) {
  int link_takes = 0;
  std::vector<std::vector<std::string>> handed;
  std::vector<bool> taken;
  auto take = [&](const std::vector<std::string>& args) {
    if (args.size() == 2 && args[1].starts_with("tavo://")) {
      ++link_takes;
      return true;
    }
    return false;
  };
  auto launch = [&](const std::vector<std::string>& args, bool links_taken) {
    handed.push_back(args);
    taken.push_back(links_taken);
  };

  surface::on_second_instance({"tavo", "tavo://timer/start?project=p"}, take, launch);
  EXPECT_EQ(link_takes, 1);
  surface::on_second_instance({"tavo", "--toggle"}, take, launch);
  surface::on_second_instance({"tavo", "tavo://timer/stop", "tavo://timer/start"}, take, launch);
  ASSERT_EQ(handed.size(), 3u);
  EXPECT_EQ(handed[0], (std::vector<std::string>{"tavo", "tavo://timer/start?project=p"}));
  EXPECT_EQ(taken, (std::vector<bool>{true, false, false}));  // two links: the deep-link path takes neither
  EXPECT_EQ(handed[2].size(), 3u);
}

TEST(SecondStartDeathTest, IgnoredWhileTheStartupFailureShows) {
  EXPECT_EXIT(
      {
        lifecycle::flags().startup_failed.store(true);
        bool handed = false;
        surface::on_second_instance({"tavo", "--toggle"}, nullptr, [&](const std::vector<std::string>&, bool) { handed = true; });
        std::_Exit(handed ? 3 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RunEvents, OnlyAnExitRequestWithoutACodeIsPrevented) {
  tavo_shell::RunEvent last_window(tavo_shell::RunEventKind::exit_requested);
  on_run_event(last_window);
  EXPECT_TRUE(last_window.prevent_exit);
  tavo_shell::RunEvent explicit_exit(tavo_shell::RunEventKind::exit_requested);
  explicit_exit.exit_code = 0;
  on_run_event(explicit_exit);
  EXPECT_FALSE(explicit_exit.prevent_exit);
}

}  // namespace
}  // namespace tavo_app::testing
