#pragma once
// The agent-tracking part of the application's settings, as agent tracking reads it.

#include <cstdint>
#include <map>
#include <string>

#include "tavo_agents/agent_tool.hpp"

namespace tavo_agents {

struct AgentIdleMinutes {
  std::int32_t claude = 15;
  std::int32_t codex = 15;
  std::int32_t antigravity = 15;
  friend bool operator==(const AgentIdleMinutes&, const AgentIdleMinutes&) = default;
};

struct AgentSettings {
  AgentIdleMinutes idle_minutes;
  bool statusline_enabled = true;
  std::map<std::string, std::string> project_mapping;  // working folder -> project name
  friend bool operator==(const AgentSettings&, const AgentSettings&) = default;
};

// The idle limit of the tool in minutes.
std::int32_t idle_minutes_of(const AgentIdleMinutes& minutes, AgentTool tool);

}  // namespace tavo_agents
