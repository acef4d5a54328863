// The integration commands: the MCP server in AI clients and the AI agent tools. Their
// handlers are not in this program yet.

#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::integrations {

namespace {

using enum Executor;

// What the page passes to each command and gets back.
constexpr ArgSignature kInstallMcpArgs[] = {{"client", "string"}};
constexpr ArgSignature kSetAgentToolEnabledArgs[] = {{"tool", "string"}, {"enabled", "boolean"}};
constexpr ArgSignature kUninstallMcpArgs[] = {{"client", "string"}};

constexpr CommandRow kRows[] = {
    {"agent_tools_status", async_future, kMain, {{}, "AgentToolStatus[]"}},
    {"install_mcp", async_future, kMain, {kInstallMcpArgs, "void"}},
    {"mcp_status", async_future, kMain, {{}, "McpStatus"}},
    {"set_agent_tool_enabled", async_future, kMain, {kSetAgentToolEnabledArgs, "ToolToggleResult"}},
    {"uninstall_mcp", async_future, kNoWindow, {kUninstallMcpArgs, "void"}},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::integrations
