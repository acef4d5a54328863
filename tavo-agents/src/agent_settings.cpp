#include "tavo_agents/agent_settings.hpp"

namespace tavo_agents {

std::int32_t idle_minutes_of(const AgentIdleMinutes& minutes, AgentTool tool) {
  switch (tool) {
    case AgentTool::claude: return minutes.claude;
    case AgentTool::codex: return minutes.codex;
    case AgentTool::antigravity: return minutes.antigravity;
  }
  return minutes.claude;
}

}  // namespace tavo_agents
