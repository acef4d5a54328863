#pragma once
// The shell command that Claude Code runs for its status line once the application points it
// at the MCP server: `<program> statusline --chain <backup>`.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo_mcp::setup::installer {

// A text of only ASCII letters, digits and % + , - . / : = @ _ as it is, any other as
// single_quote gives it, the empty text ''. A backslash stays: it is a file-name character here.
std::string shell_quote(std::string_view text);

// The text in single quotes with every ' written '\'', for a shell to read back as it is.
std::string single_quote(std::string_view text);

// With a container (given only when it is not the default one) the command starts with
// ZARVO_CONTAINER_DIR='<container>' and one blank; the container is always quoted.
std::string statusline_command(const std::filesystem::path& program, const std::filesystem::path& backup,
                               const std::optional<std::filesystem::path>& container);

}  // namespace zarvo_mcp::setup::installer
