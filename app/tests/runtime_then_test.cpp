#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "tavo_app/runtime/runtime.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::runtime {
namespace {

TEST(RuntimeThen, TheOutcomeIsHandedOnFromThePoolWithoutAWaitingCaller) {
  Runtime runtime(Runtime::Options{1, 1});
  std::promise<std::pair<JoinResult<int>, std::thread::id>> handed;
  runtime.spawn_blocking_then([] { return 7; }, [&](JoinResult<int> result) {
    handed.set_value({std::move(result), std::this_thread::get_id()});
  });
  auto outcome = handed.get_future();
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto [result, thread] = outcome.get();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 7);
  EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(RuntimeThen, AThrowingClosureIsTheJoinErrorAndAThrowingReceiverIsLogged) {
  tavo_core::log::Capture capture;
  Runtime runtime(Runtime::Options{1, 1});
  std::promise<std::string> handed;
  runtime.spawn_blocking_then([]() -> int { throw std::runtime_error("boom"); },
                              [&](JoinResult<int> result) { handed.set_value(result.error().message()); });
  EXPECT_EQ(handed.get_future().get(), "task panicked: boom");

  runtime.spawn_blocking_then([] {}, [](JoinResult<void>) { throw std::runtime_error("receiver gone"); });
  // The pool goes on after the receiver threw.
  auto after = runtime.run_blocking([] { return 1; });
  ASSERT_TRUE(after);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, kLogTarget, "panic in blocking task: receiver gone"));
}

}  // namespace
}  // namespace tavo_app::runtime
