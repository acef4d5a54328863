#include "zarvo_support/update_stage.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zarvo_support::update_stage {
namespace {

using Slot = PendingUpdate<std::string>;
using Ticket = StageTicket<std::string>;

std::string state_name(Slot& slot) {
  auto lock = slot.lock();
  const auto& state = slot.state_locked();
  if (std::holds_alternative<Slot::Idle>(state)) return "Idle";
  if (std::holds_alternative<Slot::Downloading>(state)) return "Downloading";
  return "Ready " + std::get<Slot::Ready>(state).version;
}

TEST(UpdateStage, GoesThroughItsStates) {
  Slot slot;
  EXPECT_EQ(state_name(slot), "Idle");
  {
    auto begun = check_pending_update(slot, "0.20.0");
    ASSERT_TRUE(std::holds_alternative<Ticket>(begun));
    EXPECT_EQ(state_name(slot), "Downloading");
    EXPECT_TRUE(std::holds_alternative<Busy>(check_pending_update(slot, "0.20.0")));
    reset_pending_update(slot);
    EXPECT_EQ(state_name(slot), "Downloading") << "a reset leaves a running download alone";
    std::get<Ticket>(begun).commit("update 0.20.0", "bytes", "0.20.0");
  }
  EXPECT_EQ(state_name(slot), "Ready 0.20.0") << "a committed ticket leaves the release staged";
  EXPECT_TRUE(std::holds_alternative<AlreadyReady>(check_pending_update(slot, "0.20.0")));
  EXPECT_EQ(state_name(slot), "Ready 0.20.0");
  {
    auto newer = check_pending_update(slot, "0.20.1");
    ASSERT_TRUE(std::holds_alternative<Ticket>(newer)) << "another version drops the staged one";
    EXPECT_EQ(state_name(slot), "Downloading");
  }
  EXPECT_EQ(state_name(slot), "Idle") << "a ticket that ends uncommitted frees the slot";
  auto again = check_pending_update(slot, "0.20.1");
  std::get<Ticket>(again).commit("update 0.20.1", "bytes", "0.20.1");
  reset_pending_update(slot);
  EXPECT_EQ(state_name(slot), "Idle");
}

TEST(UpdateStage, OneOfManyAtOnceClaimsTheSlot) {
  Slot slot;
  std::atomic<int> claimed{0};
  std::atomic<int> busy{0};
  std::vector<std::optional<Ticket>> tickets(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < tickets.size(); ++i) {
    threads.emplace_back([&, i] {
      auto begun = check_pending_update(slot, "0.20.0");
      if (auto* ticket = std::get_if<Ticket>(&begun)) {
        ++claimed;
        tickets[i].emplace(std::move(*ticket));
      } else if (std::holds_alternative<Busy>(begun)) {
        ++busy;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(claimed.load(), 1);
  EXPECT_EQ(busy.load(), 7);
}

}  // namespace
}  // namespace zarvo_support::update_stage
