#include "zarvo_mcp/setup/installer/installer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tavo_core/child_process.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace mcp_installer_test {
namespace {

namespace fs = std::filesystem;
using tavo_testing::TempDir;
using zarvo_mcp::setup::SetupError;
using namespace zarvo_mcp::setup::installer;

constexpr const char* kCommand = "/home/u/.local/share/zarvo/runtime/zarvo-mcp";

std::string read(const fs::path& path) { return tavo_core::file_io::read_file(path).value_or("<missing>"); }

void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  ASSERT_FALSE(tavo_core::file_io::write_file(path, text));
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

Environment environment_in(const TempDir& dir) {
  Environment environment;
  environment.home = dir.path() / "home";
  environment.roaming_dir = environment.home / ".config";
  environment.local_dir = environment.home / ".local" / "share";
  environment.path = (dir.path() / "bin").string();
  return environment;
}

McpServerSpec spec(std::string command = kCommand) { return McpServerSpec{"zarvo", std::move(command)}; }

fs::path backup_of(const fs::path& file) { return fs::path(file.string() + ".zarvo-backup"); }

// The clients' own reading of the file: the checker parses it with json or tomllib and compares
// everything but our entry with what was there before.
void expect_clients_accept(McpClient client, const fs::path& written, const std::optional<std::string>& before,
                           const std::string& command = kCommand, bool pelu_gone = true) {
  TempDir scratch;
  const fs::path old = scratch.path() / "before";
  if (before) write(old, *before);
  std::vector<std::string> argv{"python3", ZARVO_MCP_CONFIG_CHECKER,
                                client == McpClient::Codex ? "toml" : "json",
                                client == McpClient::VsCode ? "servers" : "mcpServers",
                                written.string(),
                                before ? old.string() : "-",
                                command};
  if (pelu_gone) argv.emplace_back("--pelu-gone");
  tavo_core::child_process::Options options;
  options.capture_errors = true;
  auto ran = tavo_core::child_process::run(argv, options);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->exit_code, 0) << ran->output << ran->errors << "\n" << read(written);
}

TEST(McpInstaller, ConfigPathsFollowTheEnvironment) {
  TempDir dir;
  auto environment = environment_in(dir);
  const auto home = environment.home;
  EXPECT_EQ(config_path(McpClient::ClaudeDesktop, environment), home / ".config/Claude/claude_desktop_config.json");
  EXPECT_EQ(config_path(McpClient::ClaudeCode, environment), home / ".claude.json");
  EXPECT_EQ(config_path(McpClient::Cursor, environment), home / ".cursor/mcp.json");
  EXPECT_EQ(config_path(McpClient::Codex, environment), home / ".codex/config.toml");
  EXPECT_EQ(config_path(McpClient::VsCode, environment), home / ".config/Code/User/mcp.json");
  EXPECT_EQ(config_path(McpClient::Windsurf, environment), home / ".codeium/windsurf/mcp_config.json");
  environment.claude_config_dir = dir.path() / "claude";
  environment.codex_home = dir.path() / "codex";
  EXPECT_EQ(config_path(McpClient::ClaudeCode, environment), dir.path() / "claude/.claude.json");
  EXPECT_EQ(config_path(McpClient::Codex, environment), dir.path() / "codex/config.toml");
}

TEST(McpInstaller, DetectsAClientByItsFileItsFolderOrItsCommand) {
  TempDir dir;
  const auto environment = environment_in(dir);
  for (auto client : kAllClients) EXPECT_FALSE(client_detected(client, environment)) << client_label(client);
  fs::create_directories(environment.home / ".cursor");
  fs::create_directories(environment.home / ".codex");
  write(environment.home / ".claude.json", "{}");
  write(dir.path() / "bin" / "windsurf", "#!/bin/sh\n");
  fs::permissions(dir.path() / "bin" / "windsurf", fs::perms::owner_all);
  EXPECT_TRUE(client_detected(McpClient::Cursor, environment));
  EXPECT_TRUE(client_detected(McpClient::Codex, environment));
  EXPECT_TRUE(client_detected(McpClient::ClaudeCode, environment));
  EXPECT_TRUE(client_detected(McpClient::Windsurf, environment));
  EXPECT_FALSE(client_detected(McpClient::VsCode, environment));
  EXPECT_FALSE(client_detected(McpClient::ClaudeDesktop, environment));
}

TEST(McpInstaller, CursorWithoutItsFolderGetsAFileOfOnlyOurEntry) {
  TempDir dir;
  const auto environment = environment_in(dir);
  ASSERT_TRUE(install(environment, spec(), McpClient::Cursor, {"pelu"}));
  const auto file = environment.home / ".cursor" / "mcp.json";
  EXPECT_EQ(read(file), std::string("{\n  \"mcpServers\": {\n    \"zarvo\": {\n      \"command\": \"") + kCommand +
                            "\"\n    }\n  }\n}\n");
  EXPECT_FALSE(fs::exists(backup_of(file)));
  EXPECT_TRUE(is_installed(environment, "zarvo", McpClient::Cursor));
  EXPECT_EQ(configured_command(environment, "zarvo", McpClient::Cursor), kCommand);
}

TEST(McpInstaller, ClaudeCodeKeepsItsOtherContentItsPrivacyAndLosesTheOldEntry) {
  TempDir dir;
  const auto environment = environment_in(dir);
  const auto file = environment.home / ".claude.json";
  const std::string before = R"({"projects": {"/home/u/site": {"allowedTools": ["Bash"], "history": []}},
    "numStartups": 12, "mcpServers": {"pelu": {"command": "/opt/pelu-mcp"}, "other": {"command": "x", "args": ["-v"]}},
    "theme": "dark", "ratio": 0.5, "nothing": null})";
  write(file, before);
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  ASSERT_TRUE(install(environment, spec(), McpClient::ClaudeCode, {"pelu"}));
  expect_clients_accept(McpClient::ClaudeCode, file, before);
  EXPECT_NE(read(file).find("\"zarvo\": {\n      \"command\": \"" + std::string(kCommand) + "\",\n      \"type\": \"stdio\"\n"),
            std::string::npos)
      << read(file);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(read(backup_of(file)), before);
  EXPECT_EQ(mode_of(backup_of(file)), 0600u);

  // The same again: the same text, the backup of the first change stays.
  const auto first = read(file);
  ASSERT_TRUE(install(environment, spec(), McpClient::ClaudeCode, {"pelu"}));
  EXPECT_EQ(read(file), first);
  EXPECT_EQ(read(backup_of(file)), before);
}

TEST(McpInstaller, AFileThatIsNoJsonObjectIsLeftByteForByte) {
  TempDir dir;
  const auto environment = environment_in(dir);
  const auto file = environment.roaming_dir / "Code" / "User" / "mcp.json";
  for (const std::string text : {"{\n  // servers\n  \"servers\": {}\n}\n", "[1, 2]", "{\"a\": 1,}", "\xEF\xBB\xBF{}"}) {
    write(file, text);
    auto installed = install(environment, spec(), McpClient::VsCode, {"pelu"});
    ASSERT_FALSE(installed) << text;
    EXPECT_EQ(installed.error().kind, SetupError::Kind::Malformed) << text;
    EXPECT_EQ(uninstall(environment, "zarvo", McpClient::VsCode).error().kind, SetupError::Kind::Malformed) << text;
    EXPECT_EQ(read(file), text);
    EXPECT_FALSE(fs::exists(backup_of(file)));
  }
  write(file, "{\"servers\": {}, \"x\": \"\xff\"}");
  EXPECT_EQ(install(environment, spec(), McpClient::VsCode, {"pelu"}).error().kind, SetupError::Kind::Io);
}

TEST(McpInstaller, VsCodeKeepsItsInputsAndAnEmptyFileCountsAsAnEmptyObject) {
  TempDir dir;
  const auto environment = environment_in(dir);
  const auto file = environment.roaming_dir / "Code" / "User" / "mcp.json";
  const std::string before = R"({"inputs": [{"id": "key", "type": "promptString", "password": true}], "servers": {}})";
  write(file, before);
  ASSERT_TRUE(install(environment, spec(), McpClient::VsCode, {"pelu"}));
  expect_clients_accept(McpClient::VsCode, file, before);
  const auto windsurf = environment.home / ".codeium" / "windsurf" / "mcp_config.json";
  write(windsurf, "  \n");
  ASSERT_TRUE(install(environment, spec(), McpClient::Windsurf, {"pelu"}));
  expect_clients_accept(McpClient::Windsurf, windsurf, "{}");
}

TEST(McpInstaller, UninstallTakesOnlyOurEntry) {
  TempDir dir;
  const auto environment = environment_in(dir);
  const auto file = environment.home / ".cursor" / "mcp.json";
  EXPECT_EQ(uninstall(environment, "zarvo", McpClient::Cursor).value(), false);
  EXPECT_FALSE(fs::exists(file));
  write(file, R"({"mcpServers": {"pelu": {"command": "p"}, "zarvo": {"command": "z"}}})");
  EXPECT_EQ(uninstall(environment, "zarvo", McpClient::Cursor).value(), true);
  EXPECT_EQ(read(file), "{\n  \"mcpServers\": {\n    \"pelu\": {\n      \"command\": \"p\"\n    }\n  }\n}\n");
  EXPECT_EQ(uninstall(environment, "zarvo", McpClient::Cursor).value(), false);
}

// A client saving its file while the installer writes: the client's save is kept.
fs::path g_racing_file;
int g_races_left = 0;
int (*g_real_fsync)(int) = nullptr;
int racing_fsync(int fd) {
  if (g_races_left > 0) {
    --g_races_left;
    (void)tavo_core::file_io::write_file(g_racing_file, R"({"numStartups": 13, "tipsShown": ["mcp"]})");
  }
  return g_real_fsync(fd);
}

TEST(McpInstaller, AClientsOwnSaveMeanwhileIsKept) {
  TempDir dir;
  const auto environment = environment_in(dir);
  g_racing_file = environment.home / ".claude.json";
  write(g_racing_file, R"({"numStartups": 12})");
  g_races_left = 1;
  auto previous = tavo_core::file_io::set_writer_calls({nullptr, nullptr});
  g_real_fsync = previous.fsync;
  tavo_core::file_io::set_writer_calls({previous.rename, racing_fsync});
  auto installed = install(environment, spec(), McpClient::ClaudeCode, {"pelu"});
  tavo_core::file_io::set_writer_calls(previous);
  ASSERT_TRUE(installed);
  expect_clients_accept(McpClient::ClaudeCode, g_racing_file, R"({"numStartups": 13, "tipsShown": ["mcp"]})");
}

TEST(McpInstaller, ALinkedFileStaysALink) {
  TempDir dir;
  const auto environment = environment_in(dir);
  const auto target = dir.path() / "dotfiles" / "mcp.json";
  write(target, R"({"mcpServers": {}})");
  fs::create_directories(environment.home / ".cursor");
  fs::create_symlink(target, environment.home / ".cursor" / "mcp.json");
  ASSERT_TRUE(install(environment, spec(), McpClient::Cursor, {"pelu"}));
  EXPECT_TRUE(fs::is_symlink(environment.home / ".cursor" / "mcp.json"));
  expect_clients_accept(McpClient::Cursor, target, R"({"mcpServers": {}})");
}

// ---- Codex --------------------------------------------------------------------------------

const std::string kCodexBefore =
    "# Codex settings\r\n"
    "model = \"gpt-5\"\r\n"
    "notes = \"\"\"\r\n"
    "[mcp_servers.zarvo]\r\n"
    "not a header\"\"\"\r\n"
    "\r\n"
    "[mcp_servers.github]\r\n"
    "command = \"gh-mcp\"\r\n"
    "args = [\r\n"
    "  \"serve\",\r\n"
    "]\r\n";

TEST(McpInstallerCodex, EveryFormOfAnOldDefinitionEndsAsOneTable) {
  struct Case {
    const char* name;
    std::string ours;  // the old definition, written among the other content
  };
  const Case cases[] = {
      {"plain", "[mcp_servers.zarvo]\ncommand = \"/old/zarvo-mcp\"\n"},
      {"comment behind", "[mcp_servers.zarvo] # added by hand\ncommand = \"/old/zarvo-mcp\"\n"},
      {"quoted", "[\"mcp_servers\".\"zarvo\"]\ncommand = '/old/zarvo-mcp'\n"},
      {"blanks and literal", "[ mcp_servers . 'zarvo' ]\ncommand = \"/old/zarvo-mcp\"\n"},
      {"subtable", "[mcp_servers.zarvo]\ncommand = \"/old\"\n[mcp_servers.zarvo.env]\nA = \"1\"\n"},
      {"inline table", "[mcp_servers]\nzarvo = { command = \"/old/zarvo-mcp\" }\n"},
      {"dotted under servers", "[mcp_servers]\nzarvo.command = \"/old/zarvo-mcp\"\n"},
      {"old name", "[mcp_servers.pelu]\ncommand = \"/opt/pelu-mcp\"\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto environment = environment_in(dir);
    const auto file = environment.home / ".codex" / "config.toml";
    const std::string before = kCodexBefore + c.ours;
    write(file, before);
    ASSERT_TRUE(install(environment, spec(), McpClient::Codex, {"pelu"})) << c.name;
    expect_clients_accept(McpClient::Codex, file, kCodexBefore);
    EXPECT_TRUE(is_installed(environment, "zarvo", McpClient::Codex)) << c.name;
    EXPECT_EQ(configured_command(environment, "zarvo", McpClient::Codex), kCommand) << c.name;
    const auto text = read(file);
    EXPECT_TRUE(text.starts_with("# Codex settings\r\nmodel = \"gpt-5\"\r\n")) << c.name << "\n" << text;
    EXPECT_TRUE(text.ends_with("\n\n[mcp_servers.zarvo]\ncommand = \"" + std::string(kCommand) + "\"\n")) << c.name << "\n" << text;
  }
}

TEST(McpInstallerCodex, ADottedKeyAboveTheFirstHeaderGoesWithItsLine) {
  TempDir dir;
  const auto environment = environment_in(dir);
  const auto file = environment.home / ".codex" / "config.toml";
  write(file, "mcp_servers.zarvo.command = \"/old\"\n" + kCodexBefore);
  EXPECT_EQ(configured_command(environment, "zarvo", McpClient::Codex), "/old");
  ASSERT_TRUE(install(environment, spec(), McpClient::Codex, {"pelu"}));
  expect_clients_accept(McpClient::Codex, file, kCodexBefore);
}

TEST(McpInstallerCodex, ADefinitionOverSeveralLinesIsRefusedAndTheFileKept) {
  TempDir dir;
  const auto environment = environment_in(dir);
  const auto file = environment.home / ".codex" / "config.toml";
  for (const std::string& before : std::vector<std::string>{kCodexBefore + "[mcp_servers]\nzarvo.args = [\n  \"a\",\n]\n",
                                                           "mcp_servers = { github = { command = \"gh\" } }\n"}) {
    write(file, before);
    EXPECT_EQ(install(environment, spec(), McpClient::Codex, {"pelu"}).error().kind, SetupError::Kind::Malformed);
    EXPECT_EQ(read(file), before);
  }
}

TEST(McpInstallerCodex, UninstallingTheOnlyContentLeavesAnEmptyFile) {
  TempDir dir;
  const auto environment = environment_in(dir);
  const auto file = environment.home / ".codex" / "config.toml";
  ASSERT_TRUE(install(environment, spec(), McpClient::Codex, {"pelu"}));
  EXPECT_EQ(read(file), "[mcp_servers.zarvo]\ncommand = \"" + std::string(kCommand) + "\"\n");
  EXPECT_EQ(uninstall(environment, "zarvo", McpClient::Codex).value(), true);
  EXPECT_EQ(read(file), "");
  EXPECT_FALSE(is_installed(environment, "zarvo", McpClient::Codex));
}

TEST(McpInstallerCodex, ReadsTheConfiguredCommandAsWritten) {
  TempDir dir;
  const auto environment = environment_in(dir);
  const auto file = environment.home / ".codex" / "config.toml";
  struct Case {
    std::string value;
    std::string command;
  };
  const Case cases[] = {
      {R"("C:\\x y\\zarvo-mcp.exe")", R"(C:\x y\zarvo-mcp.exe)"},
      {R"('C:\x\zarvo-mcp.exe')", R"(C:\x\zarvo-mcp.exe)"},
      {"/opt/zarvo-mcp # a note", "/opt/zarvo-mcp # a note"},
      {R"("/a\u00e9b" # note)", "/a\xC3\xA9" "b"},
  };
  for (const auto& c : cases) {
    write(file, "[mcp_servers.zarvo]\ncommand = " + c.value + "\n");
    EXPECT_EQ(configured_command(environment, "zarvo", McpClient::Codex), c.command) << c.value;
  }
}

TEST(McpInstallerCodex, EnvironmentKeysAreBareOnlyWhenTomlAllowsIt) {
  EXPECT_EQ(toml_key("PATH_X"), "PATH_X");
  EXPECT_EQ(toml_key("a-b"), "a-b");
  EXPECT_EQ(toml_key("a.b"), "\"a.b\"");
  EXPECT_EQ(toml_key("a b"), "\"a b\"");
  EXPECT_EQ(toml_key("\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87"), "\"\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87\"");
  EXPECT_EQ(toml_key(""), "\"\"");
  EXPECT_EQ(toml_string("C:\\x \"y\"\t\x01\x7f"), "\"C:\\\\x \\\"y\\\"\\t\\u0001\\u007F\"");
  EXPECT_EQ(toml_env_entries({{"PATH_X", "C:\\bin"}, {"a b", "1"}}),
            (std::vector<std::string>{"PATH_X = \"C:\\\\bin\"", "\"a b\" = \"1\""}));
  EXPECT_TRUE(toml_env_entries({}).empty());

  TempDir dir;
  const auto environment = environment_in(dir);
  auto with_env = spec();
  with_env.env = {{"PATH_X", "/bin"}, {"a.b", "1"}, {"a b", "2"}, {"\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87", "3"}};
  with_env.args = {"--stdio"};
  ASSERT_TRUE(install(environment, with_env, McpClient::Codex, {"pelu"}));
  expect_clients_accept(McpClient::Codex, environment.home / ".codex" / "config.toml", std::nullopt);
}

// ---- re-pointing ----------------------------------------------------------------------------

TEST(McpInstaller, ManagedCommandsAreTheSuitesOwnCopies) {
  const std::optional<fs::path> shipped = fs::path("/opt/tavo/zarvo-mcp");
  const std::optional<fs::path> runtime = fs::path("/home/u/.local/share/zarvo/runtime");
  struct Case {
    const char* command;
    bool managed;
  };
  const Case cases[] = {
      {"/tmp/.mount_x/zarvo-mcp", true},
      {"/tmp/mount_x/zarvo-mcp", false},
      {".mount_x/zarvo-mcp", false},
      {"/home/u/.local/share/zarvo/runtime/zarvo-mcp", false},
      {"/home/u/.local/share/zarvo/runtime/.mount_x/zarvo-mcp", false},
      {"/opt/tavo/zarvo-mcp", true},
      {"/opt/tavo//zarvo-mcp", true},
      {"/opt/other/zarvo-mcp", false},
      {"/Applications/pelu.app/Contents/Resources/zarvo-mcp", true},
      {"/x/ZarvoMCP.app/Contents/MacOS/zarvo-mcp", true},
      {"C:\\Tools\\PELU-MCP.EXE", true},
      {"/usr/bin/pelu-mcp", true},
      {"/usr/bin/something", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_managed_command(c.command, shipped, runtime), c.managed) << c.command;
}

TEST(McpInstaller, RefreshMovesOnlyOutdatedCopiesAndStopsAtAMalformedFile) {
  TempDir dir;
  const auto environment = environment_in(dir);
  const fs::path shipped = dir.path() / "opt" / "zarvo-mcp";
  write(environment.home / ".cursor" / "mcp.json", R"({"mcpServers": {"zarvo": {"command": "/usr/bin/pelu-mcp"}}})");
  write(environment.home / ".claude.json", R"({"mcpServers": {"zarvo": {"command": "/my/own/zarvo-mcp"}}})");
  write(environment.home / ".codex" / "config.toml", "[mcp_servers.zarvo]\ncommand = \"" + shipped.string() + "\"\n");
  write(environment.roaming_dir / "Code" / "User" / "mcp.json", "{ // broken\n}");
  write(environment.home / ".codeium" / "windsurf" / "mcp_config.json",
        R"({"mcpServers": {"zarvo": {"command": "/tmp/.mount_a/zarvo-mcp"}}})");
  const std::vector<McpClient> clients(kAllClients.begin(), kAllClients.end());
  auto refreshed = refresh_registrations(environment, spec(), clients, shipped);
  // VS Code's file has no entry to read, so it is passed over; every managed copy is moved.
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(*refreshed, (std::vector<McpClient>{McpClient::Cursor, McpClient::Codex, McpClient::Windsurf}));
  EXPECT_EQ(configured_command(environment, "zarvo", McpClient::ClaudeCode), "/my/own/zarvo-mcp");
  EXPECT_EQ(configured_command(environment, "zarvo", McpClient::Cursor), kCommand);

  // A third client whose file cannot be edited stops the refresh after the first two.
  TempDir other;
  const auto environment2 = environment_in(other);
  write(environment2.home / ".claude.json", R"({"mcpServers": {"zarvo": {"command": "/usr/bin/pelu-mcp"}}})");
  write(environment2.home / ".cursor" / "mcp.json", R"({"mcpServers": {"zarvo": {"command": "/usr/bin/pelu-mcp"}}})");
  write(environment2.home / ".codex" / "config.toml",
        "[mcp_servers.zarvo]\ncommand = \"/usr/bin/pelu-mcp\"\nargs = [\n\"a\"]\n[mcp_servers]\nzarvo.env = [\n]\n");
  write(environment2.roaming_dir / "Code" / "User" / "mcp.json", R"({"servers": {"zarvo": {"command": "/usr/bin/pelu-mcp"}}})");
  auto stopped = refresh_registrations(environment2, spec(), clients, shipped);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, SetupError::Kind::Malformed);
  EXPECT_EQ(configured_command(environment2, "zarvo", McpClient::ClaudeCode), kCommand);
  EXPECT_EQ(configured_command(environment2, "zarvo", McpClient::Cursor), kCommand);
  EXPECT_EQ(configured_command(environment2, "zarvo", McpClient::VsCode), "/usr/bin/pelu-mcp");
}

}  // namespace
}  // namespace mcp_installer_test
