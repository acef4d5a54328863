#include "tavo_app/updater/progress_tracker.hpp"

#include <gtest/gtest.h>

namespace tavo_app::services::updater::in_app {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressTracker::Clock;

TEST(UpdateProgressTracker, ThinsChunksToOneEventPer100Ms) {
  ProgressTracker tracker;
  const auto start = Clock::time_point{} + 1h;
  struct Step {
    std::uint64_t chunk;
    std::chrono::milliseconds at;
    std::optional<std::uint64_t> reported;  // downloaded, when an event is due
  };
  const Step steps[] = {
      {100, 0ms, 100},     // the first chunk
      {100, 10ms, {}},     {100, 50ms, {}}, {100, 99ms, {}},
      {100, 100ms, 500},   // 100 ms after the last event
      {100, 150ms, {}},
      {400, 160ms, 1000},  // reaches the announced total
  };
  for (const auto& step : steps) {
    const auto event = tracker.on_chunk(step.chunk, 1000, start + step.at);
    ASSERT_EQ(event.has_value(), step.reported.has_value()) << step.at.count();
    if (event) {
      EXPECT_EQ(event->downloaded, *step.reported);
      EXPECT_EQ(event->total, 1000u);
      EXPECT_FALSE(event->installing);
    }
  }
  const auto last = tracker.on_finish();
  EXPECT_EQ(last.downloaded, 1000u);
  EXPECT_EQ(last.total, 1000u);
}

TEST(UpdateProgressTracker, WithoutALengthTheClosingEventNamesTheReceivedSize) {
  ProgressTracker tracker;
  const auto start = Clock::time_point{} + 1h;
  const auto first = tracker.on_chunk(7, std::nullopt, start);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->total, std::nullopt);
  EXPECT_FALSE(tracker.on_chunk(5, std::nullopt, start + 1ms));
  const auto last = tracker.on_finish();
  EXPECT_EQ(last.downloaded, 12u);
  EXPECT_EQ(last.total, 12u);
}

TEST(UpdateProgressTracker, AClockThatGoesBackReportsNothingLate) {
  ProgressTracker tracker;
  const auto start = Clock::time_point{} + 1h;
  ASSERT_TRUE(tracker.on_chunk(1, std::nullopt, start));
  EXPECT_FALSE(tracker.on_chunk(1, std::nullopt, start - 1s));
}

}  // namespace
}  // namespace tavo_app::services::updater::in_app
