#include "tavo_core/guarded.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavo_core {
namespace {

TEST(Guarded, WritersFromManyThreadsLoseNothing) {
  Guarded<int> counter;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&counter] {
      for (int i = 0; i < 10000; ++i) ++*counter.lock();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter.copy(), 80000);
}

TEST(Guarded, TheAccessorHoldsTheLockUntilItGoes) {
  Guarded<std::string> text(std::string("a"));
  std::optional<Guarded<std::string>::Access> held(text.lock());
  std::thread writer([&text] { text.with([](std::string& value) { value += "c"; }); });
  // The writer waits for the accessor; what is written before it goes comes first.
  **held += "b";
  held.reset();
  writer.join();
  EXPECT_EQ(text.copy(), "abc");
}

TEST(Guarded, ExchangeHandsBackTheOldValue) {
  Guarded<std::optional<int>> slot;
  EXPECT_EQ(slot.exchange(5), std::nullopt);
  EXPECT_EQ(slot.exchange(std::nullopt), 5);
  EXPECT_FALSE(slot.copy().has_value());
}

TEST(Guarded, ReadersShareAReadWriteLock) {
  Guarded<int, std::shared_mutex> value(3);
  auto first = value.lock_shared();
  // A second reader gets in while the first still reads.
  std::thread reader([&value] { EXPECT_EQ(*value.lock_shared(), 3); });
  reader.join();
  EXPECT_EQ(*first, 3);
}

}  // namespace
}  // namespace tavo_core
