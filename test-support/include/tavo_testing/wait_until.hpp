#pragma once
// A test's wait for a condition that another thread or process brings about: asked every
// 10 ms until it holds or the limit has passed, asked once more after the limit.

#include <chrono>
#include <thread>

namespace tavo_testing {

// Whether the condition came true within the limit.
template <class Condition>
bool wait_until(Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace tavo_testing
