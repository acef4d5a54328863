#pragma once
// The application's side of its AI integrations: the suite's MCP server (its staged copy, the
// status the settings show, the errors in the user's words), the agent hooks of the AI coding
// tools and Claude Code's status line. Texts for the user come in the UI language the caller
// passes.
//
// Threads: every function blocks for file work and lock waits (staging waits up to 10 s per
// lock); callers are the integration commands' worker threads and the status-line sync thread,
// never the main thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/ipc/results.hpp"
#include "tavo_core/result.hpp"
#include "zarvo_mcp/setup/installer/environment.hpp"
#include "zarvo_mcp/setup/setup_error.hpp"

namespace tavo_app::services::integrations {

using zarvo_mcp::setup::SetupError;
using zarvo_mcp::setup::installer::Environment;

// What the MCP set-up needs of the running application, gathered anew for each use.
struct McpSetup {
  Environment environment;
  std::string server_version;
  std::optional<std::filesystem::path> container_dir;      // none when it cannot be resolved
  std::optional<std::filesystem::path> server_executable;  // none when this build does not carry it

  // Refused in a test build (Io with the refusal's text); HomeUnavailable without a profile folder.
  static tavo_core::Result<McpSetup, SetupError> from_app(std::string_view language);
};

// The server beside the running program, when it is a regular file (links followed).
std::optional<std::filesystem::path> shipped_mcp_executable();

// `<container>/runtime/zarvo-mcp` when it is a regular file (links followed).
std::optional<std::filesystem::path> staged_executable(const std::optional<std::filesystem::path>& container);

// Stages the server the status line runs; the staged copy (also after a newer one was kept).
tavo_core::Result<std::filesystem::path, SetupError> prepare_hook_runtime(std::string_view language, const McpSetup& setup);

// The staged copy for the status line: staged now, or one staged earlier; none without either.
std::optional<std::filesystem::path> ensure_statusline_runtime(std::string_view language,
                                                               const std::optional<McpSetup>& setup);

// Stages the server, moves outdated registrations to it and reports the six clients. Never
// fails: a failed preparation is logged and the status still answered.
ipc::McpStatus prepare_mcp_runtime(std::string_view language, const McpSetup& setup);

// Stages the server and registers it with the client (an older "pelu" entry goes); NotShipped
// without a shipped server, ContainerUnavailable without a container.
tavo_core::Result<std::filesystem::path, SetupError> install_mcp_client(const McpSetup& setup, ipc::McpClient client);

// Takes the server's entry out of the client's file; whether there was one.
tavo_core::Result<bool, SetupError> uninstall_mcp_client(const McpSetup& setup, ipc::McpClient client);

// What the user reads for a set-up error: translated for a malformed client file and a missing
// server, the error's own English text otherwise.
std::string mcp_setup_error_text(std::string_view language, const SetupError& error);

// Installs (on) or removes (off) the tool's session hooks; the failure's text for the user.
tavo_core::Result<void, std::string> set_agent_hook(std::string_view language, ipc::AgentTool tool, bool on,
                                                    const std::optional<Environment>& environment,
                                                    const std::optional<std::filesystem::path>& container);

// "Claude Code", "Codex", "Antigravity".
std::string_view agent_tool_display_name(ipc::AgentTool tool);

// One row of the agent tools list.
ipc::AgentToolStatus agent_tool_status(std::string_view language, ipc::AgentTool tool,
                                       const std::optional<Environment>& environment, bool enabled,
                                       std::int32_t idle_minutes);

// Points Claude Code's status line at the staged server (on; only while its hooks are in place)
// or puts the earlier one back (off). One sync at a time in the process.
tavo_core::Result<void, std::string> sync_claude_statusline(std::string_view language, bool on,
                                                            const std::optional<Environment>& environment,
                                                            const std::optional<std::filesystem::path>& executable,
                                                            const std::optional<std::filesystem::path>& container);

}  // namespace tavo_app::services::integrations
