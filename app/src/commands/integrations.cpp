// The integration commands: the MCP server in AI clients and the AI agent tools. Their file work
// runs on the command's worker thread, never the main thread.

#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/ipc/results.hpp"
#include "tavo_app/orchestrator/settings.hpp"
#include "tavo_app/persisted/persisted_runtime.hpp"
#include "tavo_app/process/variant.hpp"
#include "tavo_app/services/integrations.hpp"
#include "tavo_app/services/suite_services.hpp"
#include "tavo_app/settings/app_settings.hpp"
#include "tavo_app/settings/catalog.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/views/app_state_builder.hpp"
#include "tavo_core/log.hpp"
#include "wrappers.hpp"
#include "zarvo_graph/core_store/container.hpp"

namespace tavo_app::commands::integrations {

namespace {

namespace fs = std::filesystem;
namespace service = services::integrations;

constexpr std::string_view kLogTarget = "tavo_app::commands::integrations";
constexpr ipc::AgentTool kTools[] = {ipc::AgentTool::claude, ipc::AgentTool::codex, ipc::AgentTool::antigravity};

bool& tracking_flag(state::AgentTrackingFlags& flags, ipc::AgentTool tool) {
  switch (tool) {
    case ipc::AgentTool::claude: return flags.claude;
    case ipc::AgentTool::codex: return flags.codex;
    case ipc::AgentTool::antigravity: return flags.antigravity;
  }
  return flags.claude;
}

std::int32_t idle_minutes(const settings::AgentIdleMinutes& minutes, ipc::AgentTool tool) {
  switch (tool) {
    case ipc::AgentTool::claude: return minutes.claude;
    case ipc::AgentTool::codex: return minutes.codex;
    case ipc::AgentTool::antigravity: return minutes.antigravity;
  }
  return minutes.claude;
}

std::optional<std::string> test_build_refusal(const state::AppState& state, std::string_view command) {
  return variant::refuse_in_test_build(command, settings::translator(state.ui_language()));
}

// The set-up of one MCP command, or the rejection in the user's words.
tavo_core::Result<service::McpSetup, std::string> mcp_setup(const state::AppState& state) {
  const auto language = state.ui_language();
  auto setup = service::McpSetup::from_app(language);
  if (!setup) return tavo_core::err(service::mcp_setup_error_text(language, setup.error()));
  return std::move(*setup);
}

constexpr auto kMcpStatus = wrap::command(wrap::answer<ipc::McpStatus>, wrap::state);
Outcome body_mcp_status(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kMcpStatus));
  const auto& state = *std::get<0>(args);
  if (auto refused = test_build_refusal(state, "mcp_status")) return wrap::rejection(*refused);
  TAVO_ASSIGN_OR_RETURN(const auto setup, mcp_setup(state));
  return kMcpStatus.reply(service::prepare_mcp_runtime(state.ui_language(), setup));
}

constexpr auto kInstallMcp = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<ipc::McpClient>("client"));
Outcome body_install_mcp(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kInstallMcp));
  auto& [state, client] = args;
  if (auto refused = test_build_refusal(*state, "install_mcp")) return wrap::rejection(*refused);
  TAVO_ASSIGN_OR_RETURN(const auto setup, mcp_setup(*state));
  const auto installed = service::install_mcp_client(setup, client);
  if (!installed) {
    tavo_core::log::warn(kLogTarget, "MCP install for {} failed: {}", ipc::mcp_client_display_name(client),
                         installed.error().text());
    return wrap::rejection(service::mcp_setup_error_text(state->ui_language(), installed.error()));
  }
  return kInstallMcp.reply();
}

constexpr auto kUninstallMcp = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<ipc::McpClient>("client"));
Outcome body_uninstall_mcp(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kUninstallMcp));
  auto& [state, client] = args;
  if (auto refused = test_build_refusal(*state, "uninstall_mcp")) return wrap::rejection(*refused);
  TAVO_ASSIGN_OR_RETURN(const auto setup, mcp_setup(*state));
  const auto removed = service::uninstall_mcp_client(setup, client);
  if (!removed) return wrap::rejection(service::mcp_setup_error_text(state->ui_language(), removed.error()));
  tavo_core::log::info(kLogTarget, "MCP entry for {} removed: {}", ipc::mcp_client_display_name(client), *removed);
  return kUninstallMcp.reply();
}

constexpr auto kAgentToolsStatus = wrap::command(wrap::answer<std::vector<ipc::AgentToolStatus>>, wrap::state);
Outcome body_agent_tools_status(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kAgentToolsStatus));
  const auto& state = *std::get<0>(args);
  if (auto refused = test_build_refusal(state, "agent_tools_status")) return wrap::rejection(*refused);
  const auto language = state.ui_language();
  const auto environment = service::Environment::detect();
  auto flags = state.runtime().agent_tracking_enabled;
  const auto minutes = state.settings().agents.idle_minutes;
  std::vector<ipc::AgentToolStatus> rows;
  for (const auto tool : kTools)
    rows.push_back(service::agent_tool_status(language, tool, environment, tracking_flag(flags, tool), idle_minutes(minutes, tool)));
  return kAgentToolsStatus.reply(std::move(rows));
}

constexpr auto kSetAgentToolEnabled = wrap::command(wrap::answer<ipc::ToolToggleResult>, wrap::state,
                                                    wrap::arg<ipc::AgentTool>("tool"), wrap::arg<bool>("enabled"));
Outcome body_set_agent_tool_enabled(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kSetAgentToolEnabled));
  auto& [state, tool, enabled] = args;
  if (auto refused = test_build_refusal(*state, "set_agent_tool_enabled")) return wrap::rejection(*refused);
  const auto language = state->ui_language();
  const auto environment = service::Environment::detect();
  std::optional<fs::path> container;
  if (const auto suite = state->suite()) container = suite->container;
  else if (auto resolved = zarvo_graph::core_store::container_dir()) container = *resolved;

  const auto changed = service::set_agent_hook(language, tool, enabled, environment, container);
  if (!enabled || changed) {
    state->update_runtime([&](state::PersistedRuntime& runtime) { tracking_flag(runtime.agent_tracking_enabled, tool) = enabled; });
  }
  if (enabled && changed && tool == ipc::AgentTool::claude && state->settings().agents.statusline_enabled &&
      env.settings_effects) {
    env.settings_effects->spawn_statusline_sync(*state, true);
  }
  snapshot::invalidate_suite_status(*state);
  state->request_snapshot(false);

  if (changed) return kSetAgentToolEnabled.reply(ipc::ToolToggleResult{true, std::nullopt});
  if (!enabled) return wrap::rejection(changed.error());
  tavo_core::log::warn(kLogTarget, "agent hook setup for {} failed: {}", service::agent_tool_display_name(tool), changed.error());
  return kSetAgentToolEnabled.reply(ipc::ToolToggleResult{false, changed.error()});
}

using enum Executor;

constexpr CommandRow kRows[] = {
    {"agent_tools_status", async_future, kMain, kAgentToolsStatus.signature(), body_agent_tools_status},
    {"install_mcp", async_future, kMain, kInstallMcp.signature(), body_install_mcp},
    {"mcp_status", async_future, kMain, kMcpStatus.signature(), body_mcp_status},
    {"set_agent_tool_enabled", async_future, kMain, kSetAgentToolEnabled.signature(), body_set_agent_tool_enabled},
    {"uninstall_mcp", async_future, kNoWindow, kUninstallMcp.signature(), body_uninstall_mcp},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::integrations
