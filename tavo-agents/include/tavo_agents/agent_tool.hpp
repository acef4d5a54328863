#pragma once
// The AI coding tools whose sessions agent tracking books, and their names in JSON.

#include <optional>
#include <string_view>

namespace tavo_agents {

enum class AgentTool { claude, codex, antigravity };

// "claude", "codex", "antigravity".
std::string_view agent_tool_name(AgentTool tool);
// The tool of exactly one of those names; none for any other text.
std::optional<AgentTool> parse_agent_tool(std::string_view name);

}  // namespace tavo_agents
