#include "zarvo_mcp/setup/prepare.hpp"

#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_mcp/setup/runtime.hpp"

namespace zarvo_mcp::setup {
namespace {

constexpr std::string_view kLogTarget = "zarvo_mcp::setup";
constexpr std::chrono::seconds kLockDeadline{10};

installer::McpServerSpec server_spec(const std::filesystem::path& executable) {
  return installer::McpServerSpec::make(std::string(kServerName), executable);
}

}  // namespace

std::filesystem::path runtime_executable(const std::filesystem::path& container) {
  return container / "runtime" / runtime::kExecutableName;
}

tavo_core::Result<std::filesystem::path, SetupError> prepare_runtime(const McpSetupInputs& inputs) {
  const runtime::RuntimeDir folder{inputs.container / "runtime", kLockDeadline};
  TAVO_ASSIGN_OR_RETURN(const auto outcome, runtime::install_runtime(folder, inputs.shipped, inputs.version));
  tavo_core::log::info(kLogTarget, "MCP runtime prepared result={}", runtime::outcome_name(outcome));
  const auto executable = runtime_executable(inputs.container);
  const std::vector<installer::McpClient> clients(installer::kAllClients.begin(), installer::kAllClients.end());
  TAVO_TRY(installer::refresh_registrations(inputs.environment, server_spec(executable), clients, inputs.shipped));
  return executable;
}

tavo_core::Result<std::filesystem::path, SetupError> install_for_client(const McpSetupInputs& inputs,
                                                                        installer::McpClient client) {
  TAVO_ASSIGN_OR_RETURN(const auto executable, prepare_runtime(inputs));
  TAVO_TRY(installer::install(inputs.environment, server_spec(executable), client, {std::string(kLegacyServerName)}));
  tavo_core::log::info(kLogTarget, "MCP server registered for {}", installer::client_label(client));
  return executable;
}

bool is_appimage_mount_path(std::string_view path) { return path.find("/.mount_") != std::string_view::npos; }

std::vector<ClientStatus> client_statuses(const installer::Environment& environment) {
  std::vector<ClientStatus> rows;
  for (const auto client : installer::kAllClients) {
    rows.push_back(ClientStatus{
        .label = std::string(installer::client_label(client)),
        .config_path = tavo_core::unicode::to_valid_utf8(installer::config_path(client, environment).string()),
        .registered = installer::is_installed(environment, kServerName, client),
        .present = installer::client_detected(client, environment),
        .client = client,
    });
  }
  return rows;
}

}  // namespace zarvo_mcp::setup
