#include "tavo_app/services/integrations.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "tavo_agents/tools/hooks.hpp"
#include "tavo_agents/tools/statusline.hpp"
#include "tavo_app/process/variant.hpp"
#include "tavo_app/settings/catalog.hpp"
#include "tavo_app/text/translate.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/json_reader.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_mcp/setup/installer/installer.hpp"
#include "zarvo_mcp/setup/prepare.hpp"
#include "zarvo_mcp/setup/runtime.hpp"

namespace tavo_app::services::integrations {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "tavo_app::services::integrations";
constexpr std::string_view kSetupLabel = "MCP setup";
constexpr std::chrono::seconds kLockWait{10};

bool is_regular_file_following_links(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> refusal(std::string_view language, std::string_view label) {
  return variant::refuse_in_test_build(label, settings::translator(std::string(language)));
}

tavo_agents::AgentTool agents_tool(ipc::AgentTool tool) {
  switch (tool) {
    case ipc::AgentTool::claude: return tavo_agents::AgentTool::claude;
    case ipc::AgentTool::codex: return tavo_agents::AgentTool::codex;
    case ipc::AgentTool::antigravity: return tavo_agents::AgentTool::antigravity;
  }
  return tavo_agents::AgentTool::claude;
}

ipc::McpClient ipc_client(zarvo_mcp::setup::installer::McpClient client) {
  using zarvo_mcp::setup::installer::McpClient;
  switch (client) {
    case McpClient::ClaudeDesktop: return ipc::McpClient::claude_desktop;
    case McpClient::ClaudeCode: return ipc::McpClient::claude_code;
    case McpClient::Cursor: return ipc::McpClient::cursor;
    case McpClient::Codex: return ipc::McpClient::codex;
    case McpClient::VsCode: return ipc::McpClient::vscode;
    case McpClient::Windsurf: return ipc::McpClient::windsurf;
  }
  return ipc::McpClient::claude_desktop;
}

zarvo_mcp::setup::installer::McpClient installer_client(ipc::McpClient client) {
  using zarvo_mcp::setup::installer::McpClient;
  switch (client) {
    case ipc::McpClient::claude_desktop: return McpClient::ClaudeDesktop;
    case ipc::McpClient::claude_code: return McpClient::ClaudeCode;
    case ipc::McpClient::cursor: return McpClient::Cursor;
    case ipc::McpClient::codex: return McpClient::Codex;
    case ipc::McpClient::vscode: return McpClient::VsCode;
    case ipc::McpClient::windsurf: return McpClient::Windsurf;
  }
  return McpClient::ClaudeDesktop;
}

std::string lossy(const fs::path& path) { return tavo_core::unicode::to_valid_utf8(path.string()); }

std::string tools_error_text(std::string_view language, const tavo_agents::tools::AgentToolsError& error) {
  if (auto translated = tavo_agents::tools::malformed_config_error(error))
    return text::translate_with_args(language, translated->key, translated->args);
  return error.io.message();
}

// The container the hooks name: only one an override chose; the default needs no naming.
std::optional<fs::path> named_container(const std::optional<fs::path>& container) {
  if (!container || zarvo_graph::core_store::is_default_container_dir(*container)) return std::nullopt;
  return container;
}

std::mutex& statusline_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::string_view agent_tool_display_name(ipc::AgentTool tool) {
  switch (tool) {
    case ipc::AgentTool::claude: return "Claude Code";
    case ipc::AgentTool::codex: return "Codex";
    case ipc::AgentTool::antigravity: return "Antigravity";
  }
  return "Claude Code";
}

tavo_core::Result<McpSetup, SetupError> McpSetup::from_app(std::string_view language) {
  if (auto refused = refusal(language, kSetupLabel)) return tavo_core::err(SetupError::from_io_text(*refused));
  std::optional<fs::path> container;
  if (auto resolved = zarvo_graph::core_store::container_dir()) container = *resolved;
  auto environment = Environment::detect();
  if (!environment) return tavo_core::err(SetupError::of(SetupError::Kind::HomeUnavailable));
  return McpSetup{std::move(*environment), std::string(zarvo_mcp::setup::runtime::kShippedVersion), std::move(container),
                  shipped_mcp_executable()};
}

std::optional<fs::path> shipped_mcp_executable() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const fs::path shipped = self.parent_path() / zarvo_mcp::setup::runtime::kExecutableName;
  if (!is_regular_file_following_links(shipped)) return std::nullopt;
  return shipped;
}

std::optional<fs::path> staged_executable(const std::optional<fs::path>& container) {
  if (!container) return std::nullopt;
  const fs::path staged = zarvo_mcp::setup::runtime_executable(*container);
  if (!is_regular_file_following_links(staged)) return std::nullopt;
  return staged;
}

tavo_core::Result<fs::path, SetupError> prepare_hook_runtime(std::string_view language, const McpSetup& setup) {
  if (auto refused = refusal(language, kSetupLabel)) return tavo_core::err(SetupError::from_io_text(*refused));
  if (!setup.server_executable) return tavo_core::err(SetupError::of(SetupError::Kind::NotShipped));
  if (!setup.container_dir) return tavo_core::err(SetupError::of(SetupError::Kind::ContainerUnavailable));
  const zarvo_mcp::setup::runtime::RuntimeDir folder{*setup.container_dir / "runtime", kLockWait};
  TAVO_ASSIGN_OR_RETURN(const auto outcome, zarvo_mcp::setup::runtime::install_runtime(
                                                folder, *setup.server_executable, setup.server_version));
  tavo_core::log::info(kLogTarget, "MCP runtime for the agent hooks result={}",
                       zarvo_mcp::setup::runtime::outcome_name(outcome));
  return zarvo_mcp::setup::runtime_executable(*setup.container_dir);
}

std::optional<fs::path> ensure_statusline_runtime(std::string_view language, const std::optional<McpSetup>& setup) {
  if (!setup) return std::nullopt;
  auto prepared = prepare_hook_runtime(language, *setup);
  if (prepared) return *prepared;
  tavo_core::log::warn(kLogTarget, "status line runtime not installed: {}", prepared.error().text());
  return staged_executable(setup->container_dir);
}

ipc::McpStatus prepare_mcp_runtime(std::string_view language, const McpSetup& setup) {
  std::optional<fs::path> runtime_path;
  if (setup.server_executable) {
    std::optional<SetupError> failed;
    if (auto refused = refusal(language, kSetupLabel)) {
      failed = SetupError::from_io_text(*refused);
    } else if (!setup.container_dir) {
      failed = SetupError::of(SetupError::Kind::ContainerUnavailable);
    } else {
      auto prepared = zarvo_mcp::setup::prepare_runtime(
          {*setup.container_dir, setup.environment, *setup.server_executable, setup.server_version});
      if (prepared) runtime_path = *prepared;
      else failed = prepared.error();
    }
    if (failed) tavo_core::log::warn(kLogTarget, "MCP runtime not prepared: {}", failed->text());
  }
  if (!runtime_path) runtime_path = staged_executable(setup.container_dir);

  ipc::McpStatus status;
  status.bundled = setup.server_executable.has_value();
  if (runtime_path) status.runtime_path = lossy(*runtime_path);
  for (const auto& row : zarvo_mcp::setup::client_statuses(setup.environment)) {
    status.clients.push_back(ipc::McpClientStatus{ipc_client(row.client), row.label, row.registered, row.present,
                                                  row.config_path});
  }
  return status;
}

tavo_core::Result<fs::path, SetupError> install_mcp_client(const McpSetup& setup, ipc::McpClient client) {
  if (!setup.server_executable) return tavo_core::err(SetupError::of(SetupError::Kind::NotShipped));
  if (!setup.container_dir) return tavo_core::err(SetupError::of(SetupError::Kind::ContainerUnavailable));
  return zarvo_mcp::setup::install_for_client(
      {*setup.container_dir, setup.environment, *setup.server_executable, setup.server_version}, installer_client(client));
}

tavo_core::Result<bool, SetupError> uninstall_mcp_client(const McpSetup& setup, ipc::McpClient client) {
  return zarvo_mcp::setup::installer::uninstall(setup.environment, zarvo_mcp::setup::kServerName, installer_client(client));
}

std::string mcp_setup_error_text(std::string_view language, const SetupError& error) {
  if (error.kind == SetupError::Kind::Malformed) return settings::translate(language, "settings.mcp.error.malformed");
  if (error.kind == SetupError::Kind::NotShipped) return settings::translate(language, "settings.mcp.notBundled");
  return error.text();
}

tavo_core::Result<void, std::string> set_agent_hook(std::string_view language, ipc::AgentTool tool, bool on,
                                                    const std::optional<Environment>& environment,
                                                    const std::optional<fs::path>& container) {
  if (auto refused = refusal(language, "set_agent_hook")) return tavo_core::err(*refused);
  if (!environment) return tavo_core::err(SetupError::of(SetupError::Kind::HomeUnavailable).text());
  const auto agents = agents_tool(tool);
  const auto name = tavo_agents::agent_tool_name(agents);
  if (on) {
    auto installed = tavo_agents::tools::install_hooks(agents, *environment, container);
    if (!installed) return tavo_core::err(tools_error_text(language, installed.error()));
    tavo_core::log::info(kLogTarget, "agent hook installed for {} ({})", name, installed->config_file.string());
    return tavo_core::ok;
  }
  auto removed = tavo_agents::tools::remove_hooks(agents, *environment);
  if (!removed) return tavo_core::err(tools_error_text(language, removed.error()));
  tavo_core::log::info(kLogTarget, "agent hook removed for {}", name);
  return tavo_core::ok;
}

ipc::AgentToolStatus agent_tool_status(std::string_view language, ipc::AgentTool tool,
                                       const std::optional<Environment>& environment, bool enabled,
                                       std::int32_t idle_minutes) {
  ipc::AgentToolStatus status{tool, std::string(agent_tool_display_name(tool)), false, enabled, idle_minutes, {}, {}};
  const auto setup_failed = [&] { return settings::translate(language, "settings.agentTools.setupFailed"); };
  if (!environment) {
    if (enabled) status.error = setup_failed();
    return status;
  }
  const auto agents = agents_tool(tool);
  const auto paths = tavo_agents::tools::config_dir(agents, *environment);
  bool malformed = false;
  if (auto bytes = tavo_core::file_io::read_file(paths.config_file);
      bytes && tavo_core::unicode::is_valid_utf8(*bytes)) {
    std::string_view text = *bytes;
    while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!tavo_core::unicode::trim(text).empty()) {
      auto tree = tavo_core::json_reader::read(text);
      malformed = !tree || !tree->is_object();
    }
  }
  if (malformed) {
    status.error = text::translate_with_args(language, "settings.agentTools.error.malformedConfig", {lossy(paths.config_file)});
  } else if (enabled && !tavo_agents::tools::hooks_installed(agents, *environment)) {
    status.error = setup_failed();
  }
  status.detected = tavo_agents::tools::is_tool_present(agents, *environment);
  status.config_path = lossy(paths.config_file);
  return status;
}

tavo_core::Result<void, std::string> sync_claude_statusline(std::string_view language, bool on,
                                                            const std::optional<Environment>& environment,
                                                            const std::optional<fs::path>& executable,
                                                            const std::optional<fs::path>& container) {
  if (auto refused = refusal(language, "sync_claude_statusline")) return tavo_core::err(*refused);
  const std::lock_guard held(statusline_lock());
  if (!environment) return tavo_core::err(SetupError::of(SetupError::Kind::HomeUnavailable).text());
  const auto paths = tavo_agents::tools::config_dir(tavo_agents::AgentTool::claude, *environment);
  if (on) {
    if (!tavo_agents::tools::hooks_installed(tavo_agents::AgentTool::claude, *environment)) return tavo_core::ok;
    if (!executable) return tavo_core::err(SetupError::of(SetupError::Kind::NotShipped).text());
    auto installed = tavo_agents::tools::install_statusline(paths.config_dir, *executable, named_container(container));
    if (!installed) return tavo_core::err(tools_error_text(language, installed.error()));
    return tavo_core::ok;
  }
  auto removed = tavo_agents::tools::remove_statusline(paths.config_dir);
  if (!removed) return tavo_core::err(tools_error_text(language, removed.error()));
  return tavo_core::ok;
}

}  // namespace tavo_app::services::integrations
