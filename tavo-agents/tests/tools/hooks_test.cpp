#include "tavo_agents/tools/hooks.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>

#include "tavo_agents/tools/config_file.hpp"
#include "tavo_core/child_process.hpp"
#include "tools/hook_entries.hpp"
#include "tools/tool_files_support.hpp"
#include "zarvo_mcp/agent_hook_script.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tavo_agents::AgentTool;
using tavo_agents::tools::AgentToolsError;
namespace tools = tavo_agents::tools;

class Hooks : public tavo_agents::testing::ToolFiles {
 protected:
  std::string command(const char* kind) const {
    return "sh '" + (claude() / "tavo-agent-hook.sh").string() + "' --tool claude " + kind;
  }
  static json our_group(const std::string& command) {
    return json{{"hooks", json::array({json{{"type", "command"}, {"command", command}}})}};
  }
};

TEST_F(Hooks, AFreshInstallWritesTheScriptAndFiveEvents) {
  auto installed = tools::install_hooks(AgentTool::claude, environment_, std::nullopt);
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->config_file, claude() / "settings.json");
  EXPECT_EQ(read(claude() / "tavo-agent-hook.sh"), zarvo_mcp::agent_hook_script());
  const json expected = {{"hooks",
                          {{"PostToolUse", json::array({our_group(command("activity"))})},
                           {"SessionEnd", json::array({our_group(command("end"))})},
                           {"SessionStart", json::array({our_group(command("start"))})},
                           {"Stop", json::array({our_group(command("activity"))})},
                           {"UserPromptSubmit", json::array({our_group(command("activity"))})}}}};
  EXPECT_EQ(read_json(claude() / "settings.json"), expected);
  EXPECT_TRUE(read(claude() / "settings.json").starts_with("{\n  \"hooks\": {\n    \"PostToolUse\": [\n"));
  EXPECT_TRUE(tools::hooks_installed(AgentTool::claude, environment_));
}

TEST_F(Hooks, MalformedFilesAreRefusedAndStayAsTheyAre) {
  for (const std::string text : {"[]", "{\"a\":", "\xff{}", "{} x", "\"text\""}) {
    SCOPED_TRACE(text);
    write(claude() / "settings.json", text);
    auto installed = tools::install_hooks(AgentTool::claude, environment_, std::nullopt);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().kind, AgentToolsError::Kind::MalformedConfig);
    EXPECT_EQ(installed.error().path, claude() / "settings.json");
    EXPECT_EQ(read(claude() / "settings.json"), text);
    EXPECT_FALSE(fs::exists(claude() / "tavo-agent-hook.sh"));
    EXPECT_FALSE(tools::remove_hooks(AgentTool::claude, environment_));
    EXPECT_EQ(read(claude() / "settings.json"), text);
    EXPECT_FALSE(tools::hooks_installed(AgentTool::claude, environment_));
    const auto message = tools::malformed_config_error(installed.error());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->key, "settings.agentTools.error.malformedConfig");
    EXPECT_EQ(message->args, std::vector<std::string>{(claude() / "settings.json").string()});
  }
  EXPECT_FALSE(tools::malformed_config_error(AgentToolsError::from_io(std::make_error_code(std::errc::io_error))));
}

TEST_F(Hooks, AByteOrderMarkAndBlanksCountAsEmpty) {
  write(claude() / "settings.json", "\xEF\xBB\xBF  \n\t");
  ASSERT_TRUE(tools::install_hooks(AgentTool::claude, environment_, std::nullopt));
  EXPECT_EQ(read_json(claude() / "settings.json").size(), 1u);
}

TEST_F(Hooks, ForeignGroupsStayAndOursMoveBehindThem) {
  const json foreign = {{"matcher", "*"}, {"hooks", json::array({json{{"type", "command"}, {"command", "notify"}}})}};
  write(claude() / "settings.json",
        json{{"model", "x"},
             {"hooks",
              {{"Stop", json::array({our_group("sh '/old/tavo-agent-hook.sh' --tool claude activity"), foreign})},
               {"SessionStart", {{"hooks", json::array()}}},
               {"Other", json::array({our_group("tavo-agent-hook.sh")})}}}}
            .dump());
  ASSERT_TRUE(tools::install_hooks(AgentTool::claude, environment_, std::nullopt));
  const json settings = read_json(claude() / "settings.json");
  EXPECT_EQ(settings["model"], "x");
  EXPECT_EQ(settings["hooks"]["Stop"], json::array({foreign, our_group(command("activity"))}));
  EXPECT_EQ(settings["hooks"]["SessionStart"], json::array({our_group(command("start"))}));
  EXPECT_EQ(settings["hooks"]["Other"], json::array({our_group("tavo-agent-hook.sh")}));

  ASSERT_TRUE(tools::remove_hooks(AgentTool::claude, environment_));
  const json removed = read_json(claude() / "settings.json");
  EXPECT_EQ(removed["hooks"], json({{"Stop", json::array({foreign})}, {"Other", json::array({our_group("tavo-agent-hook.sh")})}}));
  EXPECT_FALSE(fs::exists(claude() / "tavo-agent-hook.sh"));
  EXPECT_FALSE(tools::hooks_installed(AgentTool::claude, environment_));
}

TEST_F(Hooks, HooksThatAreNoObject) {
  write(claude() / "settings.json", R"({"hooks":"x"})");
  ASSERT_TRUE(tools::remove_hooks(AgentTool::claude, environment_));
  EXPECT_EQ(read(claude() / "settings.json"), "{\n  \"hooks\": \"x\"\n}");
  ASSERT_TRUE(tools::install_hooks(AgentTool::claude, environment_, std::nullopt));
  EXPECT_TRUE(read_json(claude() / "settings.json")["hooks"].is_object());
  ASSERT_TRUE(tools::remove_hooks(AgentTool::claude, environment_));
  EXPECT_EQ(read(claude() / "settings.json"), "{\n  \"hooks\": {}\n}");
}

TEST_F(Hooks, ASecondInstallLeavesTheFileAlone) {
  ASSERT_TRUE(tools::install_hooks(AgentTool::codex, environment_, std::nullopt));
  const fs::path file = home_ / ".codex" / "hooks.json";
  const auto before = read(file);
  const auto node = inode(file);
  ASSERT_TRUE(tools::install_hooks(AgentTool::codex, environment_, std::nullopt));
  EXPECT_EQ(read(file), before);
  EXPECT_EQ(inode(file), node);
}

TEST_F(Hooks, ToolFoldersAndOverrides) {
  environment_.codex_home = dir_.path() / "cx";
  environment_.claude_config_dir = dir_.path() / "cc";
  EXPECT_EQ(tools::config_dir(AgentTool::codex, environment_).config_file, dir_.path() / "cx" / "hooks.json");
  EXPECT_EQ(tools::config_dir(AgentTool::codex, environment_).hook_script, dir_.path() / "cx" / "tavo-agent-hook.sh");
  EXPECT_EQ(tools::config_dir(AgentTool::claude, environment_).config_file, dir_.path() / "cc" / "settings.json");
  EXPECT_EQ(tools::config_dir(AgentTool::antigravity, environment_).config_file, home_ / ".gemini" / "config" / "hooks.json");
  ASSERT_TRUE(tools::install_hooks(AgentTool::antigravity, environment_, std::nullopt));
  EXPECT_TRUE(fs::is_regular_file(home_ / ".gemini" / "config" / "hooks.json"));
  EXPECT_TRUE(tools::hooks_installed(AgentTool::antigravity, environment_));
}

TEST_F(Hooks, CommandsNameAContainerThatIsNotTheDefault) {
  EXPECT_EQ(tools::hook_command("/h/.codex/tavo-agent-hook.sh", AgentTool::codex, "end", fs::path("/d/Suite's")),
            "ZARVO_CONTAINER_DIR='/d/Suite'\\''s' sh '/h/.codex/tavo-agent-hook.sh' --tool codex end");
  // A backslash names a file here, so it stays.
  EXPECT_EQ(tools::hook_command("/h/a\\b/hook.sh", AgentTool::codex, "end", std::nullopt),
            "sh '/h/a\\b/hook.sh' --tool codex end");
}

TEST_F(Hooks, EveryInstalledCommandRunsAsWritten) {
  const fs::path container = dir_.path() / "my suite's data";
  environment_.codex_home = dir_.path() / "codex home";
  ASSERT_TRUE(tools::install_hooks(AgentTool::codex, environment_, container));
  const json hooks = read_json(dir_.path() / "codex home" / "hooks.json")["hooks"];
  int run = 0;
  for (const auto& [event, groups] : hooks.items()) {
    const std::string command = groups.at(0).at("hooks").at(0).at("command");
    tavo_core::child_process::Options options;
    options.environment = std::vector<std::string>{"HOME=" + home_.string(), "PATH=/usr/bin:/bin"};
    options.input = json{{"session_id", "s" + std::to_string(run++)}, {"cwd", "/p"}}.dump();
    options.time_limit = std::chrono::seconds(60);
    auto done = tavo_core::child_process::run({"/bin/sh", "-c", command}, options);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->exit_code, 0) << command;
  }
  for (int i = 0; i < run; ++i)
    EXPECT_TRUE(fs::exists(container / "ai-sessions" / ("codex-s" + std::to_string(i) + ".jsonl"))) << i;
}

TEST_F(Hooks, InstalledNeedsTheScript) {
  ASSERT_TRUE(tools::install_hooks(AgentTool::claude, environment_, std::nullopt));
  fs::remove(claude() / "tavo-agent-hook.sh");
  EXPECT_FALSE(tools::hooks_installed(AgentTool::claude, environment_));
}

TEST_F(Hooks, ToolPresence) {
  EXPECT_FALSE(tools::is_tool_present(AgentTool::claude, environment_));
  fs::create_directories(home_ / ".claude" / "projects");
  EXPECT_TRUE(tools::is_tool_present(AgentTool::claude, environment_));
  write(home_ / ".codex" / "config.toml", "");
  EXPECT_TRUE(tools::is_tool_present(AgentTool::codex, environment_));
  EXPECT_FALSE(tools::is_tool_present(AgentTool::antigravity, environment_));
  fs::create_directories(home_ / ".gemini" / "antigravity-cli");
  EXPECT_TRUE(tools::is_tool_present(AgentTool::antigravity, environment_));
}

TEST_F(Hooks, TranscriptsOnlyFromInsideTheToolsFolder) {
  write(claude() / "projects" / "p" / "t.jsonl", "inside\xff");
  write(dir_.path() / "outside.jsonl", "outside");
  fs::create_symlink(dir_.path() / "outside.jsonl", claude() / "projects" / "link.jsonl");
  EXPECT_EQ(tools::read_transcript(claude() / "projects" / "p" / "t.jsonl", AgentTool::claude, environment_),
            "inside\uFFFD");
  EXPECT_EQ(tools::read_transcript(dir_.path() / "outside.jsonl", AgentTool::claude, environment_), std::nullopt);
  EXPECT_EQ(tools::read_transcript(claude() / ".." / "outside.jsonl", AgentTool::claude, environment_), std::nullopt);
  EXPECT_EQ(tools::read_transcript(claude() / "projects" / "link.jsonl", AgentTool::claude, environment_), std::nullopt);
  EXPECT_EQ(tools::read_transcript(claude() / "projects", AgentTool::claude, environment_), std::nullopt);
  EXPECT_EQ(tools::read_transcript(claude() / "missing", AgentTool::claude, environment_), std::nullopt);
}

// The tool's own save lands between our read and our rename: the flush of our temporary is the
// moment to make it.
std::atomic<int> g_tool_saves_left{0};
fs::path g_tool_file;
int saving_fsync(int) {
  if (g_tool_saves_left > 0) {
    const int left = g_tool_saves_left--;
    auto text = tavo_core::file_io::read_file(g_tool_file);
    json settings = text && !text->empty() ? json::parse(*text) : json::object();
    settings["toolSave"] = left;
    (void)tavo_core::file_io::write_file(g_tool_file, settings.dump());
  }
  return 0;
}

class ToolSaves {
 public:
  ToolSaves(const fs::path& file, int saves) {
    g_tool_file = file;
    g_tool_saves_left = saves;
    previous_ = tavo_core::file_io::set_writer_calls({nullptr, saving_fsync});
    tavo_core::file_io::set_writer_calls({previous_.rename, saving_fsync});
  }
  ~ToolSaves() { tavo_core::file_io::set_writer_calls(previous_); }
  ToolSaves(const ToolSaves&) = delete;
  ToolSaves& operator=(const ToolSaves&) = delete;

 private:
  tavo_core::file_io::WriterCalls previous_{};
};

TEST_F(Hooks, AChangeTheToolSavesMeanwhileIsKept) {
  const fs::path file = claude() / "settings.json";
  write(file, R"({"model":"a"})");
  int edits = 0;
  {
    ToolSaves saves(file, 1);
    auto edited = tools::edit_config_file(file, [&](const std::optional<std::string>& text) {
      ++edits;
      json settings = json::parse(text.value_or("{}"));
      settings["ours"] = true;
      return tavo_core::Result<std::optional<std::string>, AgentToolsError>(std::optional<std::string>(settings.dump()));
    });
    ASSERT_TRUE(edited);
  }
  EXPECT_EQ(edits, 2);
  EXPECT_EQ(read_json(file), json({{"model", "a"}, {"ours", true}, {"toolSave", 1}}));
}

TEST_F(Hooks, AToolThatKeepsSavingEndsTheEditAfterThreeRounds) {
  const fs::path file = claude() / "settings.json";
  write(file, R"({"model":"a"})");
  ToolSaves saves(file, 100);
  auto edited = tools::edit_config_file(file, [](const std::optional<std::string>&) {
    return tavo_core::Result<std::optional<std::string>, AgentToolsError>(std::optional<std::string>("{}"));
  });
  ASSERT_FALSE(edited);
  EXPECT_EQ(edited.error().kind, AgentToolsError::Kind::Io);
  EXPECT_EQ(g_tool_saves_left, 97);
  EXPECT_TRUE(read_json(file).contains("toolSave"));
}

}  // namespace
