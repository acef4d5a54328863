#pragma once
// The application's side of the MCP set-up: one staged copy of the server in the suite
// container's runtime folder, registrations kept pointing at it, the server added to one chosen
// client, and the status of the six clients. Synchronous, on the caller's thread: it blocks for
// the staging (at most the 10-second lock waits plus the copy) and the file edits, so the
// application calls it off its main thread.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"
#include "zarvo_mcp/setup/installer/installer.hpp"
#include "zarvo_mcp/setup/setup_error.hpp"

namespace zarvo_mcp::setup {

// The name every registration is written under, and the one older name it replaces.
inline constexpr std::string_view kServerName = "zarvo";
inline constexpr std::string_view kLegacyServerName = "pelu";

// What one suite application brings to the set-up.
struct McpSetupInputs {
  std::filesystem::path container;
  installer::Environment environment;
  std::filesystem::path shipped;  // the server beside the application
  std::string version;            // the shipped server's version
};

// `<container>/runtime/zarvo-mcp`.
std::filesystem::path runtime_executable(const std::filesystem::path& container);

// Stages the shipped server, then moves the six clients' outdated registrations to the staged
// copy; the staged copy's path.
tavo_core::Result<std::filesystem::path, SetupError> prepare_runtime(const McpSetupInputs& inputs);

// prepare_runtime, then the server registered with the client (an older "pelu" entry goes).
tavo_core::Result<std::filesystem::path, SetupError> install_for_client(const McpSetupInputs& inputs,
                                                                        installer::McpClient client);

// Whether the path runs from a mounted AppImage: it holds "/.mount_".
bool is_appimage_mount_path(std::string_view path);

struct ClientStatus {
  std::string label;
  std::string config_path;  // lossy text where the path is not UTF-8
  bool registered = false;
  bool present = false;
  installer::McpClient client = installer::McpClient::ClaudeDesktop;
};

// Six rows, in the clients' order.
std::vector<ClientStatus> client_statuses(const installer::Environment& environment);

}  // namespace zarvo_mcp::setup
