// The integration commands through the dispatcher, and the integrations service under them, in a
// fresh home with the AI clients' and tools' files shaped as those programs write them. The
// build copies the real server beside the test program, so the commands see a shipped one; a
// build without one is driven through the service.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "command_dispatch_fixture.hpp"
#include "tavo_app/services/integrations.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "zarvo_mcp/setup/installer/installer.hpp"
#include "zarvo_mcp/setup/runtime.hpp"

namespace tavo_app::testing {
namespace {

namespace fs = std::filesystem;
namespace service = services::integrations;
using nlohmann::ordered_json;

std::string read(const fs::path& path) { return tavo_core::file_io::read_file(path).value_or("<missing>"); }

void put(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  ASSERT_FALSE(tavo_core::file_io::write_file(path, text));
}

class McpAndAgentToolCommands : public CommandDispatch {
 protected:
  fs::path home() const { return dir.path() / "home"; }
  fs::path container() const { return dir.path() / "zarvo"; }
  fs::path claude_settings() const { return home() / ".claude" / "settings.json"; }

  ScopedEnv config_env{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv data_env{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv codex_env{"CODEX_HOME", std::nullopt};
  ScopedEnv claude_env{"CLAUDE_CONFIG_DIR", std::nullopt};
  std::optional<ScopedEnv> home_now;
  std::optional<ScopedEnv> container_now;

  void SetUp() override {
    CommandDispatch::SetUp();
    home_now.emplace("HOME", home().string());
    container_now.emplace("ZARVO_CONTAINER_DIR", container().string());
    fs::create_directories(home());
  }

  // What the service is given in a build that carries a server.
  service::McpSetup shipped_setup() {
    const fs::path shipped = dir.path() / "app" / "zarvo-mcp";
    put(shipped, "#!/bin/sh\necho zarvo-mcp 1.8.0\n");
    fs::permissions(shipped, fs::perms::owner_all);
    auto setup = service::McpSetup::from_app("en");
    EXPECT_TRUE(setup);
    setup->server_executable = shipped;
    return *setup;
  }
};

TEST_F(McpAndAgentToolCommands, TheShippedServerIsStagedAndRegisteredThroughTheCommands) {
  auto status = ok("mcp_status");
  EXPECT_EQ(status["bundled"], true);
  ASSERT_EQ(status["clients"].size(), 6u);
  EXPECT_EQ(status["clients"][3]["client"], "codex");
  EXPECT_EQ(status["clients"][3]["displayName"], "Codex");
  EXPECT_EQ(status["clients"][3]["configPath"], (home() / ".codex" / "config.toml").string());
  const auto staged = container() / "runtime" / "zarvo-mcp";
  EXPECT_EQ(status["runtimePath"], staged.string());

  ok("install_mcp", {{"client", "cursor"}});
  EXPECT_EQ(zarvo_mcp::setup::installer::configured_command(service::McpSetup::from_app("en")->environment, "zarvo",
                                                            zarvo_mcp::setup::installer::McpClient::Cursor),
            staged.string());
  EXPECT_EQ(ok("mcp_status")["clients"][2]["installed"], true);
  EXPECT_NE(refused("install_mcp", {{"client", "ClaudeDesktop"}}).find("claudeDesktop"), std::string::npos);
}

TEST_F(McpAndAgentToolCommands, ABuildWithoutTheServerReportsAnEarlierStagedCopyAndRefusesToAdd) {
  auto setup = service::McpSetup::from_app("en").value();
  setup.server_executable.reset();
  auto status = service::prepare_mcp_runtime("en", setup);
  EXPECT_FALSE(status.bundled);
  EXPECT_FALSE(status.runtime_path);

  // Another suite application staged a server earlier.
  put(container() / "runtime" / "zarvo-mcp", "server");
  status = service::prepare_mcp_runtime("en", setup);
  EXPECT_EQ(status.runtime_path, (container() / "runtime" / "zarvo-mcp").string());

  const auto installed = service::install_mcp_client(setup, ipc::McpClient::cursor);
  ASSERT_FALSE(installed);
  EXPECT_EQ(service::mcp_setup_error_text("en", installed.error()),
            "The MCP server isn't bundled in this build. Use the installed Tavo app.");
  EXPECT_FALSE(fs::exists(home() / ".cursor"));
}

TEST_F(McpAndAgentToolCommands, UninstallTakesOurEntryAndNamesAMalformedFile) {
  tavo_core::log::Capture log;
  ok("uninstall_mcp", {{"client", "cursor"}});
  EXPECT_TRUE(log.contains(tavo_core::log::Level::info, "tavo_app::commands::integrations", "MCP entry for Cursor removed: false"));
  put(home() / ".cursor" / "mcp.json", R"({"mcpServers": {"zarvo": {"command": "x"}, "other": {"command": "y"}}})");
  ok("uninstall_mcp", {{"client", "cursor"}});
  EXPECT_TRUE(log.contains(tavo_core::log::Level::info, "tavo_app::commands::integrations", "MCP entry for Cursor removed: true"));
  EXPECT_EQ(read(home() / ".cursor" / "mcp.json").find("zarvo"), std::string::npos);

  const std::string broken = "{ // mine\n}";
  put(home() / ".config" / "Code" / "User" / "mcp.json", broken);
  EXPECT_EQ(refused("uninstall_mcp", {{"client", "vscode"}}), "The client's config file is not valid JSON \xE2\x80\x94 left untouched.");
  EXPECT_EQ(read(home() / ".config" / "Code" / "User" / "mcp.json"), broken);
}

TEST_F(McpAndAgentToolCommands, AgentToolsReportTheirFilesAndTheirTracking) {
  put(home() / ".codex" / "hooks.json", "[]");
  put(claude_settings(), "\xEF\xBB\xBF\xEF\xBB\xBF{\"theme\": \"dark\"}");
  state->update_runtime([](state::PersistedRuntime& runtime) { runtime.agent_tracking_enabled.claude = true; });
  const auto rows = ok("agent_tools_status");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["tool"], "claude");
  EXPECT_EQ(rows[0]["enabled"], true);
  EXPECT_EQ(rows[0]["error"], "Setup failed");  // on, but no hooks yet
  EXPECT_EQ(rows[0]["idleMinutes"], 15);
  EXPECT_EQ(rows[1]["error"], (home() / ".codex" / "hooks.json").string() +
                                  " is not valid JSON. Fix or remove the file, then try again \xE2\x80\x94 Tavo leaves it unchanged.");
  EXPECT_TRUE(rows[2]["error"].is_null());
  EXPECT_EQ(rows[2]["displayName"], "Antigravity");
}

TEST_F(McpAndAgentToolCommands, SwitchingAToolRecordsOnlyWhatHappened) {
  // Codex's hooks cannot be written: the switch answers the reason and tracking stays off.
  const std::string broken = "[1]";
  put(home() / ".codex" / "hooks.json", broken);
  auto answer = ok("set_agent_tool_enabled", {{"tool", "codex"}, {"enabled", true}});
  EXPECT_EQ(answer["ok"], false);
  EXPECT_NE(answer["message"].get<std::string>().find("hooks.json is not valid JSON"), std::string::npos);
  EXPECT_FALSE(state->runtime().agent_tracking_enabled.codex);
  EXPECT_EQ(read(home() / ".codex" / "hooks.json"), broken);

  // Claude Code set up: its hooks are written and tracking is on.
  answer = ok("set_agent_tool_enabled", {{"tool", "claude"}, {"enabled", true}});
  EXPECT_EQ(answer["ok"], true);
  EXPECT_TRUE(answer["message"].is_null());
  EXPECT_TRUE(state->runtime().agent_tracking_enabled.claude);
  EXPECT_NE(read(claude_settings()).find("tavo-agent-hook.sh"), std::string::npos);
  EXPECT_TRUE(ok("agent_tools_status")[0]["error"].is_null());

  // A removal that fails is refused, and tracking is off all the same.
  put(claude_settings(), "[]");
  EXPECT_NE(refused("set_agent_tool_enabled", {{"tool", "claude"}, {"enabled", false}}).find("is not valid JSON"),
            std::string::npos);
  EXPECT_FALSE(state->runtime().agent_tracking_enabled.claude);
}

TEST_F(McpAndAgentToolCommands, TheServiceStagesAndReportsWithAShippedServer) {
  const auto setup = shipped_setup();
  put(home() / ".cursor" / "mcp.json", R"({"mcpServers": {"zarvo": {"command": ")" + setup.server_executable->string() + R"("}}})");
  const auto status = service::prepare_mcp_runtime("en", setup);
  EXPECT_TRUE(status.bundled);
  const auto staged = container() / "runtime" / "zarvo-mcp";
  EXPECT_EQ(status.runtime_path, staged.string());
  EXPECT_TRUE(status.clients[2].installed);
  EXPECT_EQ(zarvo_mcp::setup::installer::configured_command(setup.environment, "zarvo",
                                                            zarvo_mcp::setup::installer::McpClient::Cursor),
            staged.string());
  EXPECT_EQ(service::prepare_hook_runtime("en", setup).value(), staged);
}

TEST_F(McpAndAgentToolCommands, APreparationThatCannotLockStillReports) {
  auto setup = shipped_setup();
  fs::create_directories(container() / "runtime");
  auto held = zarvo_graph::migration_lock::try_lock_file(container() / "runtime" / ".lock");
  ASSERT_EQ(held.kind, zarvo_graph::migration_lock::LockAttempt::Kind::Acquired);
  tavo_core::log::Capture log;
  // The ten seconds of the lock wait pass while the other holder keeps it.
  const auto status = service::prepare_mcp_runtime("en", setup);
  EXPECT_TRUE(log.contains(tavo_core::log::Level::warn, "tavo_app::services::integrations",
                           "MCP runtime not prepared: could not lock the MCP runtime directory"));
  EXPECT_EQ(status.clients.size(), 6u);
  EXPECT_FALSE(status.runtime_path);
}

TEST_F(McpAndAgentToolCommands, TheStatusLineFollowsTheHooks) {
  const auto setup = shipped_setup();
  const service::Environment environment = setup.environment;
  const std::string before = R"({"statusLine": {"type": "command", "command": "mine"}})";
  put(claude_settings(), before);
  // Without Claude Code's hooks the status line is left alone.
  ASSERT_TRUE(service::sync_claude_statusline("en", true, environment, fs::path("/x/zarvo-mcp"), container()));
  EXPECT_EQ(read(claude_settings()), before);
  ASSERT_TRUE(service::set_agent_hook("en", ipc::AgentTool::claude, true, environment, container()));
  EXPECT_EQ(service::sync_claude_statusline("en", true, environment, std::nullopt, container()).error(),
            "The MCP server isn't bundled in this build.");
  const auto runtime = service::ensure_statusline_runtime("en", setup);
  ASSERT_TRUE(runtime);
  ASSERT_TRUE(service::sync_claude_statusline("en", true, environment, runtime, container()));
  EXPECT_NE(read(claude_settings()).find("statusline --chain"), std::string::npos);
  ASSERT_TRUE(service::sync_claude_statusline("en", false, environment, runtime, container()));
  EXPECT_NE(read(claude_settings()).find("\"mine\""), std::string::npos);
  EXPECT_EQ(service::sync_claude_statusline("en", true, std::nullopt, runtime, container()).error(),
            "home directory unavailable");
}

TEST_F(McpAndAgentToolCommands, SetupErrorsInTheUsersWords) {
  using zarvo_mcp::setup::SetupError;
  EXPECT_EQ(service::mcp_setup_error_text("de", SetupError::of(SetupError::Kind::NotShipped)),
            "Der MCP-Server ist in diesem Build nicht enthalten. Nutze die installierte Tavo-App.");
  EXPECT_EQ(service::mcp_setup_error_text("de", SetupError::of(SetupError::Kind::Lock)),
            "could not lock the MCP runtime directory");
}

}  // namespace
}  // namespace tavo_app::testing
