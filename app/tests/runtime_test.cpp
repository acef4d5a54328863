#include "tavo_app/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tavo_app/runtime/set_once.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::runtime {
namespace {

TEST(Runtime, ABlockingClosureGivesItsValueOrItsJoinError) {
  Runtime runtime;
  auto value = runtime.run_blocking([] { return 42; });
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 42);
  tavo_core::log::Capture capture;
  auto thrown = runtime.run_blocking([]() -> int { throw std::runtime_error("boom"); });
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().message(), "task panicked: boom");
  auto done = runtime.run_blocking([] {});
  EXPECT_TRUE(done);
}

TEST(Runtime, BlockingTasksNotYetStartedEndCancelledWhenTheRuntimeStops) {
  std::future<JoinResult<int>> pending;
  std::promise<void> release;
  auto released = release.get_future().share();
  {
    Runtime runtime(Runtime::Options{1, 1});
    auto busy = runtime.spawn_blocking([released] { released.wait(); });
    pending = runtime.spawn_blocking([] { return 1; });
    release.set_value();
  }
  // Either it ran before the pool stopped or it was dropped; it never hangs.
  auto result = pending.get();
  if (!result) {
    EXPECT_EQ(result.error().message(), "task was cancelled");
  }
}

TEST(Runtime, AsyncTasksRunAndAThrowingOneIsLogged) {
  tavo_core::log::Capture capture;
  Runtime runtime(Runtime::Options{1, 1});  // one async thread: tasks run in order
  std::promise<void> ran;
  runtime.spawn([] { throw std::runtime_error("async boom"); });
  runtime.spawn([&] { ran.set_value(); });
  ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, kLogTarget, "panic in async task: async boom"));
  std::promise<void> later;
  runtime.spawn_after(std::chrono::milliseconds(1), [&] { later.set_value(); });
  EXPECT_EQ(later.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(Runtime, OrderedTasksRunOneAtATimeInTheOrderGivenBesideOtherBlockingWork) {
  tavo_core::log::Capture capture;
  Runtime runtime(Runtime::Options{1, 4});
  // A blocking task that waits does not hold the ordered queue up.
  std::promise<void> release;
  auto released = release.get_future().share();
  auto waiting = runtime.spawn_blocking([released] { released.wait(); });

  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> inside = 0;
  std::atomic<bool> overlapped = false;
  std::promise<void> all_ran;
  constexpr int kTasks = 50;
  for (int i = 0; i < kTasks; ++i) {
    runtime.spawn_ordered([&, i] {
      if (inside.fetch_add(1) != 0) overlapped = true;
      std::this_thread::yield();
      {
        std::lock_guard lock(mutex);
        order.push_back(i);
      }
      inside.fetch_sub(1);
      if (i == 10) throw std::runtime_error("ordered boom");
      if (i == kTasks - 1) all_ran.set_value();
    });
  }
  ASSERT_EQ(all_ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(overlapped);
  std::vector<int> expected(kTasks);
  for (int i = 0; i < kTasks; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, kLogTarget, "panic in ordered task: ordered boom"));
  release.set_value();
  EXPECT_TRUE(waiting.get());
}

TEST(Runtime, TheLastOwnerMayLetGoInsideOneOfItsOwnTasks) {
  for (const bool blocking : {false, true}) {
    auto runtime = std::make_shared<Runtime>();
    std::promise<void> released;
    auto task = [runtime, &released]() mutable {
      runtime.reset();
      released.set_value();
    };
    if (blocking) (void)runtime->spawn_blocking(std::move(task));
    else runtime->spawn(std::move(task));
    std::weak_ptr<Runtime> weak = runtime;
    runtime.reset();
    released.get_future().wait();
    EXPECT_TRUE(weak.expired()) << (blocking ? "blocking" : "async");
  }
}

TEST(SetOnce, ConcurrentFirstUsersRunTheInitialiserOnce) {
  once::SetOnce<int> cell;
  std::atomic<int> runs{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      EXPECT_EQ(cell.get_or_init([&] {
        ++runs;
        std::this_thread::yield();
        return 7;
      }), 7);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_FALSE(cell.set(9));
  EXPECT_EQ(*cell.get(), 7);
}

TEST(SetOnce, ASecondSetKeepsTheFirstValue) {
  once::SetOnce<std::string> cell;
  EXPECT_EQ(cell.get(), nullptr);
  EXPECT_TRUE(cell.set("first"));
  EXPECT_FALSE(cell.set("second"));
  EXPECT_EQ(*cell.get(), "first");
  EXPECT_EQ(cell.get_or_init([] { return std::string("third"); }), "first");
}

}  // namespace
}  // namespace tavo_app::runtime
