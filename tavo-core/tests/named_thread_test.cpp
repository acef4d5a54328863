#include "tavo_core/named_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace tavo_core {
namespace {

std::string own_name() {
  char name[16] = {};
  ::pthread_getname_np(::pthread_self(), name, sizeof name);
  return name;
}

TEST(NamedThread, TheSystemSeesTheFirstFifteenBytesOfTheName) {
  struct Case {
    std::string given;
    std::string seen;
  };
  for (const Case& c : {Case{"tavo-heartbeat", "tavo-heartbeat"}, Case{"tavo-a-very-long-thread", "tavo-a-very-lon"}}) {
    std::string seen;
    auto thread = NamedThread::start(c.given, [&seen] { seen = own_name(); });
    ASSERT_TRUE(thread) << c.given;
    EXPECT_EQ(thread->name(), c.given);
    thread->join();
    EXPECT_FALSE(thread->joinable());
    EXPECT_EQ(seen, c.seen) << c.given;
  }
}

TEST(NamedThread, TheOwnerLettingGoWaitsForTheBody) {
  std::promise<void> release;
  std::atomic<bool> ended{false};
  std::optional<NamedThread> thread;
  thread.emplace(NamedThread::start("tavo-test", [&, go = release.get_future().share()] {
                   go.wait();
                   ended = true;
                 }).value());
  std::thread releaser([&] { release.set_value(); });
  thread.reset();
  EXPECT_TRUE(ended.load()) << "the destructor returned before the body";
  releaser.join();
}

TEST(NamedThread, AnotherThreadMovedInJoinsTheOneHeldBefore) {
  std::atomic<int> ended{0};
  auto first = NamedThread::start("tavo-first", [&] { ++ended; }).value();
  EXPECT_TRUE(first.joinable());
  first = NamedThread::start("tavo-second", [&] { ++ended; }).value();
  EXPECT_EQ(first.name(), "tavo-second");
  first.join();
  EXPECT_EQ(ended.load(), 2);
}

TEST(NamedThread, AnEscapingExceptionEndsOnlyTheBody) {
  auto thread = NamedThread::start("tavo-throws", [] { throw std::runtime_error("broken"); });
  ASSERT_TRUE(thread);
  thread->join();  // the process is still here
  SUCCEED();
}

TEST(NamedThread, TheStackSizeAskedForIsGiven) {
  constexpr std::size_t kStack = 8u << 20;
  std::size_t given = 0;
  auto thread = NamedThread::start(
      "tavo-stack",
      [&given] {
        pthread_attr_t attr;
        ::pthread_getattr_np(::pthread_self(), &attr);
        ::pthread_attr_getstacksize(&attr, &given);
        ::pthread_attr_destroy(&attr);
      },
      NamedThread::Options{.stack_bytes = kStack});
  ASSERT_TRUE(thread);
  thread->join();
  EXPECT_GE(given, kStack);
}

TEST(NamedThread, ReleasedInsideItsOwnBodyItEndsByItself) {
  // The last owner lets go on the thread itself: no wait for itself, no crash.
  auto holder = std::make_shared<std::optional<NamedThread>>();
  std::promise<void> placed;
  auto released = std::make_shared<std::promise<bool>>();
  auto outcome = released->get_future();
  auto thread = NamedThread::start("tavo-self", [holder, go = placed.get_future().share(), released] {
    go.wait();
    const bool current = (*holder)->is_current();
    holder->reset();
    released->set_value(current);
  });
  ASSERT_TRUE(thread);
  holder->emplace(std::move(*thread));
  placed.set_value();
  EXPECT_TRUE(outcome.get());
  EXPECT_FALSE(holder->has_value());
}

}  // namespace
}  // namespace tavo_core
