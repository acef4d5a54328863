#pragma once
// The hooks that let Claude Code, Codex and Antigravity report their sessions: the agent hook
// script in each tool's configuration folder, registered in its hook configuration file for
// five events. No state between calls; the files are the state. Each call runs on the caller's
// thread and blocks it for its file work.

#include <filesystem>
#include <optional>
#include <string>

#include "tavo_agents/agent_tool.hpp"
#include "tavo_agents/tools/agent_tools_error.hpp"
#include "tavo_core/result.hpp"
#include "zarvo_mcp/setup/installer/environment.hpp"

namespace tavo_agents::tools {

using zarvo_mcp::setup::installer::Environment;

struct ToolPaths {
  std::filesystem::path config_dir;
  std::filesystem::path config_file;  // the hook configuration file
  std::filesystem::path hook_script;  // <config_dir>/tavo-agent-hook.sh
  AgentTool tool = AgentTool::claude;
  friend bool operator==(const ToolPaths&, const ToolPaths&) = default;
};

// ~/.claude (or CLAUDE_CONFIG_DIR) with settings.json, ~/.codex (or CODEX_HOME) with
// hooks.json, ~/.gemini with config/hooks.json.
ToolPaths config_dir(AgentTool tool, const Environment& environment);

// Writes the script and registers it for the five events, behind the tool's own groups. The
// container is named in the commands only when it is not the default one. A configuration
// file that is no JSON object is refused before anything is written.
tavo_core::Result<ToolPaths, AgentToolsError> install_hooks(AgentTool tool, const Environment& environment,
                                                            const std::optional<std::filesystem::path>& container);

// Takes the application's groups out of the configuration file and deletes the script; for
// Claude Code the status line is put back first.
tavo_core::Result<void, AgentToolsError> remove_hooks(AgentTool tool, const Environment& environment);

// Whether the script is a file and the configuration holds one of the application's groups.
bool hooks_installed(AgentTool tool, const Environment& environment);

// Whether the tool looks installed: its sessions folder or its settings file exists.
bool is_tool_present(AgentTool tool, const Environment& environment);

// The transcript's text (invalid UTF-8 replaced) when, with every link resolved, it is a
// regular file inside the tool's configuration folder; none otherwise.
std::optional<std::string> read_transcript(const std::filesystem::path& transcript, AgentTool tool,
                                           const Environment& environment);

}  // namespace tavo_agents::tools
