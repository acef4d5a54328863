#include "tavo_agents/agent_tool.hpp"

namespace tavo_agents {

std::string_view agent_tool_name(AgentTool tool) {
  switch (tool) {
    case AgentTool::claude: return "claude";
    case AgentTool::codex: return "codex";
    case AgentTool::antigravity: return "antigravity";
  }
  return "claude";
}

std::optional<AgentTool> parse_agent_tool(std::string_view name) {
  for (AgentTool tool : {AgentTool::claude, AgentTool::codex, AgentTool::antigravity})
    if (agent_tool_name(tool) == name) return tool;
  return std::nullopt;
}

}  // namespace tavo_agents
