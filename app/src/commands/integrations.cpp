// The integration commands: the MCP server in AI clients and the AI agent tools. Their
// handlers are not in this program yet.

#include "commands/ts_of.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/ipc/results.hpp"

namespace tavo_app::commands::integrations {

namespace {

using enum Executor;

// What the page passes to these commands and gets back, typed by the C++ values their bodies will
// read and answer with; a text only where no C++ type describes the JSON.
constexpr ArgSignature kInstallMcpArgs[] = {{"client", wrap::ts_of<ipc::McpClient>}};
constexpr ArgSignature kSetAgentToolEnabledArgs[] = {{"tool", wrap::ts_of<ipc::AgentTool>},
                                                     {"enabled", wrap::ts_of<bool>}};
constexpr ArgSignature kUninstallMcpArgs[] = {{"client", wrap::ts_of<ipc::McpClient>}};

constexpr CommandRow kRows[] = {
    {"agent_tools_status", async_future, kMain, {{}, wrap::ts_of<std::vector<ipc::AgentToolStatus>>}},
    {"install_mcp", async_future, kMain, {kInstallMcpArgs, wrap::ts_of<void>}},
    {"mcp_status", async_future, kMain, {{}, wrap::ts_of<ipc::McpStatus>}},
    {"set_agent_tool_enabled", async_future, kMain, {kSetAgentToolEnabledArgs, wrap::ts_of<ipc::ToolToggleResult>}},
    {"uninstall_mcp", async_future, kNoWindow, {kUninstallMcpArgs, wrap::ts_of<void>}},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::integrations
