#pragma once
// Registers the suite's MCP server in the configuration files of six AI clients, and takes it
// out again. These files belong to the clients and the user: every edit keeps all other
// content, refuses a file it cannot read as its format (the file is left untouched), keeps the
// previous content in a backup beside it, and replaces the file by one rename, redone on the new
// content when the client saved the file meanwhile. No state between calls; every call runs on
// its caller's thread and blocks it for the file work. Any thread may call these.

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"
#include "zarvo_mcp/setup/installer/environment.hpp"
#include "zarvo_mcp/setup/setup_error.hpp"

namespace zarvo_mcp::setup::installer {

enum class McpClient { ClaudeDesktop, ClaudeCode, Cursor, Codex, VsCode, Windsurf };

inline constexpr std::array<McpClient, 6> kAllClients{McpClient::ClaudeDesktop, McpClient::ClaudeCode,
                                                      McpClient::Cursor,        McpClient::Codex,
                                                      McpClient::VsCode,        McpClient::Windsurf};

// "Claude Desktop", "Claude Code", "Cursor", "Codex", "VS Code", "Windsurf".
std::string_view client_label(McpClient client);

// What is registered: the entry's name and the server's command; `args` and `env` are written
// only when not empty.
struct McpServerSpec {
  std::string name;
  std::string command;
  std::vector<std::string> args{};
  std::map<std::string, std::string> env{};

  static McpServerSpec make(std::string name, const std::filesystem::path& command);
};

std::filesystem::path config_path(McpClient client, const Environment& environment);
bool client_detected(McpClient client, const Environment& environment);
// The read-only checks never fail: any error answers no or none.
bool is_installed(const Environment& environment, std::string_view name, McpClient client);
std::optional<std::string> configured_command(const Environment& environment, std::string_view name, McpClient client);

// Writes the server's entry and removes the entries named in `legacy_names` (other than the
// server's own name).
tavo_core::Result<void, SetupError> install(const Environment& environment, const McpServerSpec& spec, McpClient client,
                                            const std::vector<std::string>& legacy_names);
// Whether an entry of that name was removed.
tavo_core::Result<bool, SetupError> uninstall(const Environment& environment, std::string_view name, McpClient client);

// Moves registrations that still name an outdated copy of the server (see is_managed_command)
// to the server's command, in list order; the clients re-pointed, or the first error.
tavo_core::Result<std::vector<McpClient>, SetupError> refresh_registrations(
    const Environment& environment, const McpServerSpec& spec, const std::vector<McpClient>& clients,
    const std::optional<std::filesystem::path>& shipped);

// Whether a configured command is a copy of a suite application's server that may be moved to
// the runtime copy: never one inside the runtime folder.
bool is_managed_command(std::string_view command, const std::optional<std::filesystem::path>& shipped,
                        const std::optional<std::filesystem::path>& runtime_folder);

// The first entry of `<local folder>/Packages` whose name starts with "Claude_".
std::optional<std::filesystem::path> find_claude_desktop_package(const std::filesystem::path& local_dir);

// TOML text forms: a basic string with escapes, and a key written bare only when it is ASCII
// letters, digits, "-" and "_".
std::string toml_string(std::string_view text);
std::string toml_key(std::string_view text);
// "<key> = <value>" per pair, in key order.
std::vector<std::string> toml_env_entries(const std::map<std::string, std::string>& env);

}  // namespace zarvo_mcp::setup::installer
