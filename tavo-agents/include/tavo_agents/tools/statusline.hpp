#pragma once
// Claude Code's status line pointed at the MCP server, the earlier one kept in
// tavo-statusline.json beside settings.json so that it keeps running (the server chains to it)
// and can be put back. Runs on the caller's thread and blocks it for its file work.

#include <filesystem>
#include <optional>

#include "tavo_agents/tools/agent_tools_error.hpp"
#include "tavo_core/result.hpp"

namespace tavo_agents::tools {

// Sets statusLine to `<program> statusline --chain <backup>`, keeping the earlier value in the
// backup first (unless the settings already hold ours and its backup exists). Settings that
// already say exactly this are not rewritten.
tavo_core::Result<void, AgentToolsError> install_statusline(const std::filesystem::path& claude_config_dir,
                                                            const std::filesystem::path& program,
                                                            const std::optional<std::filesystem::path>& container);

// When statusLine is ours, puts the backup's value back (none: removes statusLine) and deletes
// the backup. A backup that exists but cannot be read is Io with nothing changed; one that is
// no JSON or holds no "original" removes ours and is kept for the user to look at.
tavo_core::Result<void, AgentToolsError> remove_statusline(const std::filesystem::path& claude_config_dir);

}  // namespace tavo_agents::tools
