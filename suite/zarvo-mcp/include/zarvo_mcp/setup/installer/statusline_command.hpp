#pragma once
// The shell command that Claude Code runs for its status line once the application points it
// at the MCP server: `<program> statusline --chain <backup>`.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo_mcp::setup::installer {

// Backslashes made forward slashes; a text of only ASCII letters, digits and % + , - . / : = @ _
// as it is, any other in single quotes with every ' written '\'', the empty text ''.
std::string shell_quote(std::string_view text);

// With a container (given only when it is not the default one) the command starts with
// ZARVO_CONTAINER_DIR='<container>' and one blank; the container is always quoted.
std::string statusline_command(const std::filesystem::path& program, const std::filesystem::path& backup,
                               const std::optional<std::filesystem::path>& container);

}  // namespace zarvo_mcp::setup::installer
