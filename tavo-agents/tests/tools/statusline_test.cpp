#include "tavo_agents/tools/statusline.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavo_agents/tools/hooks.hpp"
#include "tools/tool_files_support.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tavo_agents::tools::AgentToolsError;
namespace tools = tavo_agents::tools;

class Statusline : public tavo_agents::testing::ToolFiles {
 protected:
  fs::path settings() const { return claude() / "settings.json"; }
  fs::path backup() const { return claude() / "tavo-statusline.json"; }
  fs::path program() const { return dir_.path() / "runtime" / "zarvo-mcp"; }
  std::string ours() const { return program().string() + " statusline --chain " + backup().string(); }
};

TEST_F(Statusline, WithoutAnEarlierLine) {
  write(settings(), R"({"model":"x"})");
  ASSERT_TRUE(tools::install_statusline(claude(), program(), std::nullopt));
  EXPECT_EQ(read(backup()), "{\n  \"original\": null\n}");
  EXPECT_EQ(read_json(settings()), json({{"model", "x"}, {"statusLine", {{"type", "command"}, {"command", ours()}}}}));
  ASSERT_TRUE(tools::remove_statusline(claude()));
  EXPECT_EQ(read_json(settings()), json({{"model", "x"}}));
  EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(Statusline, EarlierLinesAreKeptAndPutBack) {
  const json earlier[] = {json{{"type", "command"}, {"command", "~/bin/line.sh"}, {"padding", 2}}, json("plain text")};
  for (const auto& previous : earlier) {
    SCOPED_TRACE(previous.dump());
    write(settings(), json{{"statusLine", previous}}.dump());
    ASSERT_TRUE(tools::install_statusline(claude(), program(), std::nullopt));
    EXPECT_EQ(read_json(backup()), json({{"original", previous}}));
    json line = {{"type", "command"}, {"command", ours()}};
    if (previous.is_object()) line["padding"] = 2;
    EXPECT_EQ(read_json(settings())["statusLine"], line);
    ASSERT_TRUE(tools::remove_statusline(claude()));
    EXPECT_EQ(read_json(settings()), json({{"statusLine", previous}}));
    EXPECT_FALSE(fs::exists(backup()));
  }
}

TEST_F(Statusline, InstallingAgainChangesNothing) {
  write(settings(), R"({"statusLine":{"type":"command","command":"mine","padding":1}})");
  ASSERT_TRUE(tools::install_statusline(claude(), program(), std::nullopt));
  const auto settings_text = read(settings());
  const auto settings_node = inode(settings());
  const auto backup_node = inode(backup());
  ASSERT_TRUE(tools::install_statusline(claude(), program(), std::nullopt));
  EXPECT_EQ(read(settings()), settings_text);
  EXPECT_EQ(inode(settings()), settings_node);
  EXPECT_EQ(inode(backup()), backup_node);

  // A new program path: the backup stays, the command changes, the padding stays.
  ASSERT_TRUE(tools::install_statusline(claude(), dir_.path() / "other" / "zarvo-mcp", fs::path("/suite dir")));
  EXPECT_EQ(inode(backup()), backup_node);
  EXPECT_EQ(read_json(settings())["statusLine"],
            json({{"type", "command"},
                  {"padding", 1},
                  {"command", "ZARVO_CONTAINER_DIR='/suite dir' " + (dir_.path() / "other" / "zarvo-mcp").string() +
                                  " statusline --chain " + backup().string()}}));
  EXPECT_EQ(read_json(backup()), json({{"original", {{"type", "command"}, {"command", "mine"}, {"padding", 1}}}}));
}

TEST_F(Statusline, ABackupDeletedByHandIsWrittenAnew) {
  ASSERT_TRUE(tools::install_statusline(claude(), program(), std::nullopt));
  write(backup(), R"({"original":"lost"})");
  fs::remove(backup());
  ASSERT_TRUE(tools::install_statusline(claude(), program(), std::nullopt));
  EXPECT_EQ(read_json(backup()), json({{"original", nullptr}}));
  ASSERT_TRUE(tools::remove_statusline(claude()));
  EXPECT_FALSE(read_json(settings()).contains("statusLine"));
}

TEST_F(Statusline, AForeignLineIsLeftAtRestore) {
  write(settings(), R"({"statusLine":{"command":"someone else"}})");
  write(backup(), R"({"original":"old"})");
  const auto before = read(settings());
  ASSERT_TRUE(tools::remove_statusline(claude()));
  EXPECT_EQ(read(settings()), before);
  EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(Statusline, BackupsThatCannotBeUsed) {
  // Unreadable (a folder at its path): nothing changes.
  write(settings(), R"({"a":1})");
  ASSERT_TRUE(tools::install_statusline(claude(), program(), std::nullopt));
  fs::remove(backup());
  fs::create_directories(backup() / "inside");
  const auto before = read(settings());
  auto removed = tools::remove_statusline(claude());
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind, AgentToolsError::Kind::Io);
  EXPECT_EQ(read(settings()), before);
  EXPECT_TRUE(fs::is_directory(backup() / "inside"));
  fs::remove_all(backup());

  // No JSON, or no "original": ours goes, the backup stays for the user.
  for (const std::string text : {"not json", R"({"other":1})"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(tools::install_statusline(claude(), program(), std::nullopt));
    write(backup(), text);
    ASSERT_TRUE(tools::remove_statusline(claude()));
    EXPECT_EQ(read_json(settings()), json({{"a", 1}}));
    EXPECT_EQ(read(backup()), text);
    fs::remove(backup());
  }
}

TEST_F(Statusline, MalformedSettingsAreLeftAlone) {
  write(settings(), "{oops");
  auto installed = tools::install_statusline(claude(), program(), std::nullopt);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().kind, AgentToolsError::Kind::MalformedConfig);
  EXPECT_FALSE(fs::exists(backup()));
  EXPECT_FALSE(tools::remove_statusline(claude()));
  EXPECT_EQ(read(settings()), "{oops");
}

TEST_F(Statusline, RemovingClaudesHooksPutsTheLineBack) {
  write(settings(), R"({"statusLine":"mine"})");
  ASSERT_TRUE(tools::install_hooks(tavo_agents::AgentTool::claude, environment_, std::nullopt));
  ASSERT_TRUE(tools::install_statusline(claude(), program(), std::nullopt));
  ASSERT_TRUE(tools::remove_hooks(tavo_agents::AgentTool::claude, environment_));
  EXPECT_EQ(read_json(settings()), json({{"statusLine", "mine"}, {"hooks", json::object()}}));
  EXPECT_FALSE(fs::exists(backup()));
}

}  // namespace
