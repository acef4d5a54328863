#include "tavo_agents/coordinator/agent_started_entries.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tavo_agents/agent_settings.hpp"
#include "tavo_agents/host.hpp"

namespace {

using tavo_agents::coordinator::AgentStartedEntries;

TEST(AgentStartedEntries, AnOrderedSetOfIds) {
  AgentStartedEntries entries;
  entries.insert("b");
  entries.insert("a");
  entries.insert("b");
  entries.remove("missing");
  EXPECT_EQ(entries.copy(), (std::set<std::string>{"a", "b"}));
  EXPECT_TRUE(entries.contains("a"));
  entries.remove("a");
  EXPECT_FALSE(entries.contains("a"));
}

TEST(AgentStartedEntries, ReadersAndWritersOnManyThreads) {
  AgentStartedEntries entries;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        entries.insert(id);
        EXPECT_TRUE(entries.contains(id));
        (void)entries.copy();
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(entries.copy().size(), 2000u);
}

TEST(AgentSettings, IdleMinutesPerTool) {
  tavo_agents::AgentIdleMinutes minutes{30, 15, 5};
  EXPECT_EQ(tavo_agents::idle_minutes_of(minutes, tavo_agents::AgentTool::claude), 30);
  EXPECT_EQ(tavo_agents::idle_minutes_of(minutes, tavo_agents::AgentTool::antigravity), 5);
  const tavo_agents::SystemClock clock;
  EXPECT_GE(clock.now().unix_seconds(), 1'700'000'000);
}

}  // namespace
