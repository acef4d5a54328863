#include "zarvo_mcp/setup/prepare.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_mcp/setup/runtime.hpp"

namespace mcp_prepare_test {
namespace {

namespace fs = std::filesystem;
using tavo_testing::TempDir;
using namespace zarvo_mcp::setup;
using installer::McpClient;

void put(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  ASSERT_FALSE(tavo_core::file_io::write_file(path, text));
}

struct World {
  TempDir dir;
  McpSetupInputs inputs;
  World() {
    inputs.container = dir.path() / "zarvo";
    inputs.environment.home = dir.path() / "home";
    inputs.environment.roaming_dir = inputs.environment.home / ".config";
    inputs.environment.local_dir = inputs.environment.home / ".local" / "share";
    inputs.shipped = dir.path() / "app" / "zarvo-mcp";
    inputs.version = "1.8.0";
    put(inputs.shipped, "#!/bin/sh\necho zarvo-mcp 1.8.0\n");
    fs::permissions(inputs.shipped, fs::perms::owner_all);
  }
  fs::path cursor_file() const { return inputs.environment.home / ".cursor" / "mcp.json"; }
};

TEST(McpPrepare, RepointsOutdatedRegistrationsWhateverTheStagingFound) {
  World world;
  // The shipped copy registered directly, as an older set-up did.
  put(world.cursor_file(), R"({"mcpServers": {"zarvo": {"command": ")" + world.inputs.shipped.string() + R"("}}})");
  put(world.inputs.environment.home / ".claude.json", R"({"mcpServers": {"zarvo": {"command": "/elsewhere/zarvo-mcp"}}})");
  auto prepared = prepare_runtime(world.inputs);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(*prepared, world.inputs.container / "runtime" / "zarvo-mcp");
  EXPECT_EQ(installer::configured_command(world.inputs.environment, "zarvo", McpClient::Cursor), prepared->string());
  EXPECT_EQ(installer::configured_command(world.inputs.environment, "zarvo", McpClient::ClaudeCode), "/elsewhere/zarvo-mcp");

  // Unchanged the second time, and a registration made outdated meanwhile is still moved.
  put(world.cursor_file(), R"({"mcpServers": {"zarvo": {"command": "/usr/bin/pelu-mcp"}}})");
  ASSERT_TRUE(prepare_runtime(world.inputs));
  EXPECT_EQ(installer::configured_command(world.inputs.environment, "zarvo", McpClient::Cursor), prepared->string());

  // A newer runtime is kept, and registrations point at it all the same.
  put(world.inputs.container / "runtime" / "zarvo-mcp.version", "1.10.0\n");
  put(world.cursor_file(), R"({"mcpServers": {"zarvo": {"command": "/tmp/.mount_q/zarvo-mcp"}}})");
  ASSERT_TRUE(prepare_runtime(world.inputs));
  EXPECT_EQ(runtime::installed_version(world.inputs.container / "runtime"), "1.10.0");
  EXPECT_EQ(installer::configured_command(world.inputs.environment, "zarvo", McpClient::Cursor), prepared->string());
}

TEST(McpPrepare, AnEntryAlreadyOnTheRuntimeIsNotRewritten) {
  World world;
  const auto runtime = runtime_executable(world.inputs.container);
  const std::string text = R"({"mcpServers":{"zarvo":{"command":")" + runtime.string() + R"("}}})";
  put(world.cursor_file(), text);
  ASSERT_TRUE(prepare_runtime(world.inputs));
  EXPECT_EQ(tavo_core::file_io::read_file(world.cursor_file()).value(), text);
}

TEST(McpPrepare, RegisteringWithAClientReplacesTheOldName) {
  World world;
  put(world.cursor_file(), R"({"mcpServers": {"pelu": {"command": "/usr/bin/pelu-mcp"}}})");
  auto installed = install_for_client(world.inputs, McpClient::Cursor);
  ASSERT_TRUE(installed);
  EXPECT_TRUE(installer::is_installed(world.inputs.environment, "zarvo", McpClient::Cursor));
  EXPECT_FALSE(installer::is_installed(world.inputs.environment, "pelu", McpClient::Cursor));
  EXPECT_TRUE(fs::is_regular_file(*installed));
}

TEST(McpPrepare, AFailedStagingLeavesTheClientsAlone) {
  World world;
  const std::string text = R"({"mcpServers": {"zarvo": {"command": "/usr/bin/pelu-mcp"}}})";
  put(world.cursor_file(), text);
  world.inputs.version = "1.8";
  EXPECT_EQ(install_for_client(world.inputs, McpClient::Cursor).error().kind, SetupError::Kind::InvalidRuntimeVersion);
  world.inputs.version = "1.8.0";
  world.inputs.shipped = world.dir.path() / "nothing";
  EXPECT_EQ(install_for_client(world.inputs, McpClient::Cursor).error().kind, SetupError::Kind::NotShipped);
  EXPECT_EQ(tavo_core::file_io::read_file(world.cursor_file()).value(), text);
}

TEST(McpPrepare, AppImageMountPaths) {
  EXPECT_TRUE(is_appimage_mount_path("/tmp/.mount_Tavo1x/usr/bin/zarvo-mcp"));
  EXPECT_FALSE(is_appimage_mount_path("/tmp/mount_Tavo1x/zarvo-mcp"));
  EXPECT_FALSE(is_appimage_mount_path(".mount_Tavo1x/zarvo-mcp"));
}

TEST(McpPrepare, SixStatusRowsInOrderAlsoWithoutAnyClient) {
  World world;
  put(world.cursor_file(), R"({"mcpServers": {"zarvo": {"command": "x"}}})");
  const auto rows = client_statuses(world.inputs.environment);
  ASSERT_EQ(rows.size(), 6u);
  const char* labels[] = {"Claude Desktop", "Claude Code", "Cursor", "Codex", "VS Code", "Windsurf"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].label, labels[i]);
    EXPECT_EQ(rows[i].client, installer::kAllClients[i]);
    EXPECT_EQ(rows[i].registered, i == 2);
    EXPECT_EQ(rows[i].present, i == 2);
  }
  EXPECT_EQ(rows[2].config_path, world.cursor_file().string());
}

}  // namespace
}  // namespace mcp_prepare_test
