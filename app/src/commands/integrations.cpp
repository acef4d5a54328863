// The integration commands: the MCP server in AI clients and the AI agent tools. Their
// handlers are not in this program yet.

#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::integrations {

namespace {

using enum Executor;

constexpr CommandRow kRows[] = {
    {"agent_tools_status", async_future, kMain},
    {"install_mcp", async_future, kMain},
    {"mcp_status", async_future, kMain},
    {"set_agent_tool_enabled", async_future, kMain},
    {"uninstall_mcp", async_future, kNoWindow},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::integrations
