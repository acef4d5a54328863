#include "zarvo_mcp/agent_hook_script.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tavo_core/child_process.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_graph/core_store/container.hpp"

namespace {

namespace fs = std::filesystem;
using tavo_core::child_process::Finished;

// A fresh home with the script written into it; every run gets only the variables a test names.
class HookScript : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = dir_.path() / "home";
    fs::create_directories(home_);
    script_ = dir_.path() / "tavo-agent-hook.sh";
    ASSERT_FALSE(tavo_core::file_io::write_file(script_, zarvo_mcp::agent_hook_script()));
  }

  fs::path container() const { return dir_.path() / "container"; }
  fs::path sessions() const { return container() / "ai-sessions"; }

  std::map<std::string, std::string> base_env() const {
    return {{"HOME", home_.string()}, {"PATH", "/usr/bin:/bin"}, {"ZARVO_CONTAINER_DIR", container().string()},
            {"TMPDIR", dir_.path().string()}};
  }

  Finished run(const std::vector<std::string>& args, const std::string& payload,
               std::map<std::string, std::string> env, const std::optional<fs::path>& folder = std::nullopt) const {
    std::vector<std::string> argv{"/bin/sh", script_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    tavo_core::child_process::Options options;
    options.environment.emplace();
    const fs::path where = folder.value_or(dir_.path());
    env.emplace("PWD", where.string());
    for (const auto& [name, value] : env) options.environment->push_back(name + "=" + value);
    options.folder = where;
    options.input = payload;
    options.capture_errors = true;
    options.time_limit = std::chrono::seconds(60);
    auto done = tavo_core::child_process::run(argv, options);
    EXPECT_TRUE(done.has_value());
    return done ? *done : Finished{};
  }

  Finished run(const std::vector<std::string>& args, const std::string& payload) const {
    return run(args, payload, base_env());
  }

  static std::vector<nlohmann::json> events(const fs::path& file) {
    std::vector<nlohmann::json> lines;
    auto text = tavo_core::file_io::read_file(file);
    if (!text) return lines;
    std::size_t start = 0;
    while (start < text->size()) {
      const auto end = text->find('\n', start);
      if (end == std::string::npos) {
        ADD_FAILURE() << "an unfinished line in " << file;
        break;
      }
      lines.push_back(nlohmann::json::parse(text->substr(start, end - start)));
      start = end + 1;
    }
    return lines;
  }

  std::vector<std::string> session_files() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(sessions(), ignored)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  tavo_testing::TempDir dir_;
  fs::path home_;
  fs::path script_;
};

TEST_F(HookScript, StartsWithTheShellLineAndEndsLinesWithLineFeeds) {
  const std::string_view text = zarvo_mcp::agent_hook_script();
  EXPECT_TRUE(text.starts_with("#!/bin/sh\n"));
  EXPECT_EQ(text.find('\r'), std::string_view::npos);
  EXPECT_NE(text.find("set -eu"), std::string_view::npos);
}

TEST_F(HookScript, PayloadsBecomeEventLines) {
  const fs::path project = dir_.path() / "work" / "repo";
  fs::create_directories(project / "sub" / "dir");
  ASSERT_FALSE(tavo_core::file_io::write_file(project / ".tavo", "Acme\r\nsecond line\n"));
  const fs::path empty_marker = dir_.path() / "work" / "blank";
  fs::create_directories(empty_marker / "inner");
  ASSERT_FALSE(tavo_core::file_io::write_file(empty_marker / ".tavo", ""));
  ASSERT_FALSE(tavo_core::file_io::write_file(dir_.path() / "work" / ".tavo", "Outer\n"));

  struct Case {
    const char* name;
    std::string tool, kind, payload;
    std::string file;
    nlohmann::json expected;  // the event without its timestamp
  };
  const std::string sub = (project / "sub" / "dir").string();
  const std::string long_id(300, 'x');
  const Case cases[] = {
      {"claude payload", "codex", "activity", R"({"session_id":"s1","cwd":"/tmp/p"})", "codex-s1.jsonl",
       {{"tool", "codex"}, {"sessionId", "s1"}, {"cwd", "/tmp/p"}, {"kind", "activity"}}},
      {"empty values are skipped", "codex", "end", R"({"session_id":"","sessionId":"abc","cwd":"/tmp/p"})",
       "codex-abc.jsonl", {{"tool", "codex"}, {"sessionId", "abc"}, {"cwd", "/tmp/p"}, {"kind", "end"}}},
      {"antigravity folders", "antigravity", "activity", R"({"conversationId":"ag1","workspacePaths":["/tmp/proj","/x"]})",
       "antigravity-ag1.jsonl", {{"tool", "antigravity"}, {"sessionId", "ag1"}, {"cwd", "/tmp/proj"}, {"kind", "activity"}}},
      {"an empty folder list takes the current folder", "antigravity", "end", R"({"conversationId":"ag2","workspacePaths":[]})",
       "antigravity-ag2.jsonl", {{"tool", "antigravity"}, {"sessionId", "ag2"}, {"cwd", dir_.path().string()}, {"kind", "end"}}},
      {"marker found above, carriage return kept", "codex", "activity",
       nlohmann::json{{"session_id", "m1"}, {"cwd", sub}, {"transcript_path", "/t/m1.jsonl"}}.dump(), "codex-m1.jsonl",
       {{"tool", "codex"}, {"sessionId", "m1"}, {"cwd", sub}, {"project", "Acme\r"}, {"transcriptPath", "/t/m1.jsonl"},
        {"kind", "activity"}}},
      {"an empty marker ends the search", "codex", "activity",
       nlohmann::json{{"session_id", "m2"}, {"cwd", (empty_marker / "inner").string()}}.dump(), "codex-m2.jsonl",
       {{"tool", "codex"}, {"sessionId", "m2"}, {"cwd", (empty_marker / "inner").string()}, {"kind", "activity"}}},
      {"unsafe characters in the file name only", "codex", "end", R"({"session_id":"a/b\\c:d é","cwd":"/p"})",
       "codex-a_b_c_d__.jsonl", {{"tool", "codex"}, {"sessionId", "a/b\\c:d é"}, {"cwd", "/p"}, {"kind", "end"}}},
      {"long ids are cut in the file name", "codex", "end", nlohmann::json{{"session_id", long_id}, {"cwd", "/p"}}.dump(),
       "codex-" + std::string(128, 'x') + ".jsonl", {{"tool", "codex"}, {"sessionId", long_id}, {"cwd", "/p"}, {"kind", "end"}}},
      {"numbers are texts", "codex", "end", R"({"session_id":0,"sessionId":42,"cwd":"/p"})", "codex-42.jsonl",
       {{"tool", "codex"}, {"sessionId", "42"}, {"cwd", "/p"}, {"kind", "end"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto done = run({"--tool", c.tool, c.kind}, c.payload);
    EXPECT_EQ(done.exit_code, 0) << done.errors;
    EXPECT_EQ(done.output, "");
    auto lines = events(sessions() / c.file);
    ASSERT_EQ(lines.size(), 1u);
    auto event = lines[0];
    const std::string stamp = event.value("timestamp", "");
    EXPECT_EQ(stamp.size(), 20u) << stamp;
    EXPECT_EQ(stamp.back(), 'Z');
    event.erase("timestamp");
    EXPECT_EQ(event, c.expected);
    fs::remove(sessions() / c.file);
  }
}

TEST_F(HookScript, TheLineIsPythonsDefaultEncodingInPureAscii) {
  ASSERT_EQ(run({"start", "--tool", "codex"}, R"({"session_id":"sé","cwd":"/p"})").exit_code, 0);
  auto text = tavo_core::file_io::read_file(sessions() / "codex-s_.jsonl");
  ASSERT_TRUE(text);
  const std::string head = R"({"tool": "codex", "sessionId": "s\u00e9", "cwd": "/p", "kind": "start", "timestamp": ")";
  EXPECT_EQ(text->substr(0, head.size()), head);
  EXPECT_EQ(text->substr(text->size() - 4), "Z\"}\n");
}

TEST_F(HookScript, PayloadsWithoutASessionWriteNothing) {
  for (const char* payload : {"", "not json", "[1,2]", R"({"cwd":"/p"})", R"({"session_id":null,"sessionId":false})"}) {
    SCOPED_TRACE(payload);
    const auto done = run({"--tool", "claude", "start"}, payload);
    EXPECT_EQ(done.exit_code, 0);
    EXPECT_EQ(done.output, "");
  }
  EXPECT_FALSE(fs::exists(sessions()));
}

TEST_F(HookScript, ClaudeStartPrintsTheContext) {
  const fs::path folder = dir_.path() / "p";
  fs::create_directories(folder);
  struct Case {
    std::string marker;
    std::string context;
  };
  const Case cases[] = {
      {"Acme; Web/App (v2)\n",
       "Tavo is tracking this session on the project named \"Acme Web/App (v2)\" (from the .tavo file of this folder)."},
      {std::string(70, 'a') + "  <>  " + std::string(30, 'b') + "\n",
       "Tavo is tracking this session on the project named \"" + std::string(70, 'a') + " " + std::string(9, 'b') +
           "\" (from the .tavo file of this folder)."},
      {"", "No .tavo file names a Tavo project for this folder; Tavo may still track this session through its own folder mapping."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    ASSERT_FALSE(tavo_core::file_io::write_file(folder / ".tavo", c.marker));
    const auto done = run({"--tool", "claude", "start"}, nlohmann::json{{"session_id", "c1"}, {"cwd", folder.string()}}.dump());
    EXPECT_EQ(done.exit_code, 0) << done.errors;
    const nlohmann::json expected = {{"hookSpecificOutput", {{"hookEventName", "SessionStart"}, {"additionalContext", c.context}}}};
    EXPECT_EQ(nlohmann::json::parse(done.output), expected);
    EXPECT_NE(done.output.back(), '\n');
  }
  // Other tools and kinds print nothing.
  EXPECT_EQ(run({"--tool", "claude", "end"}, R"({"session_id":"c1","cwd":"/p"})").output, "");
  EXPECT_EQ(run({"--tool", "codex", "start"}, R"({"session_id":"c1","cwd":"/p"})").output, "");
}

TEST_F(HookScript, CommandLineMistakes) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--tool", "claude", "begin"}, "usage: tavo-agent-hook.sh --tool <name> <start|activity|end>\n"},
      {{"start", "--tool"}, "usage: --tool <name> <start|activity|end>\n"},
      {{"--tool", "claude"}, "usage: --tool <name> <start|activity|end>\n"},
      {{"start"}, "usage: --tool <name> <start|activity|end>\n"},
  };
  for (const auto& c : cases) {
    const auto done = run(c.args, R"({"session_id":"u1","cwd":"/p"})");
    EXPECT_EQ(done.exit_code, 1);
    EXPECT_EQ(done.errors, c.message);
  }
  EXPECT_FALSE(fs::exists(sessions()));
}

TEST_F(HookScript, WithoutPythonNothingHappens) {
  fs::create_directories(dir_.path() / "empty-bin");
  auto env = base_env();
  env["PATH"] = (dir_.path() / "empty-bin").string();
  const auto done = run({"--tool", "claude", "start"}, R"({"session_id":"n1","cwd":"/p"})", env);
  EXPECT_EQ(done.exit_code, 0);
  EXPECT_EQ(done.output, "");
  EXPECT_FALSE(fs::exists(sessions()));
  const auto selftest = run({"--selftest"}, "", env);
  EXPECT_EQ(selftest.exit_code, 1);
  EXPECT_EQ(selftest.output, "selftest: python3 fehlt\n");
}

TEST_F(HookScript, SelfTestPassesAndCleansUp) {
  const auto done = run({"--selftest"}, "");
  EXPECT_EQ(done.exit_code, 0) << done.errors;
  EXPECT_EQ(done.output, "selftest ok\n");
  EXPECT_FALSE(fs::exists(sessions()));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"home", "tavo-agent-hook.sh"}));
}

TEST_F(HookScript, TheContainerFolderIsTheApplicationsDefault) {
  struct Case {
    const char* name;
    std::optional<std::string> data_home;
  };
  const Case cases[] = {{"unset", std::nullopt},
                        {"absolute", (dir_.path() / "data").string()},
                        {"relative counts as unset", "relative/data"},
                        {"empty", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto env = base_env();
    env.erase("ZARVO_CONTAINER_DIR");
    if (c.data_home) env["XDG_DATA_HOME"] = *c.data_home;
    ASSERT_EQ(run({"--tool", "codex", "end"}, R"({"session_id":"d1","cwd":"/p"})", env).exit_code, 0);
    tavo_testing::ScopedEnv home("HOME", home_.string());
    tavo_testing::ScopedEnv data("XDG_DATA_HOME", c.data_home);
    const auto expected = zarvo_graph::core_store::default_container_dir();
    ASSERT_TRUE(expected);
    EXPECT_EQ(events(*expected / "ai-sessions" / "codex-d1.jsonl").size(), 1u);
    fs::remove_all(*expected);
  }
}

TEST_F(HookScript, AFolderThatCannotBeMadeFailsTheHook) {
  ASSERT_FALSE(tavo_core::file_io::write_file(container(), "a file in the way"));
  const auto done = run({"--tool", "codex", "end"}, R"({"session_id":"f1","cwd":"/p"})");
  EXPECT_EQ(done.exit_code, 1);
}

TEST_F(HookScript, ConcurrentRunsWriteWholeLines) {
  constexpr int kRuns = 50;
  std::vector<std::thread> runs;
  for (int i = 0; i < kRuns; ++i)
    runs.emplace_back([this, i] {
      const std::string payload = nlohmann::json{{"session_id", "same"}, {"cwd", "/p/" + std::to_string(i)}}.dump();
      EXPECT_EQ(run({"--tool", "codex", "activity"}, payload).exit_code, 0);
    });
  for (auto& t : runs) t.join();
  const auto lines = events(sessions() / "codex-same.jsonl");
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kRuns));
  std::vector<std::string> folders;
  for (const auto& line : lines) folders.push_back(line.at("cwd"));
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(std::unique(folders.begin(), folders.end()), folders.end());
}

}  // namespace

namespace {

TEST_F(HookScript, QuotesInPayloadMarkerAndFoldersStayData) {
  const std::string hostile = "x'\"\"\"; import os; os.system(\"touch pwned\") #$(touch pwned2)`touch pwned3`";
  const fs::path folder = dir_.path() / ("it's \"$(touch pwned4)\"");
  fs::create_directories(folder);
  ASSERT_FALSE(tavo_core::file_io::write_file(folder / ".tavo", hostile + "\n"));
  const std::string payload =
      nlohmann::json{{"session_id", hostile}, {"cwd", folder.string()}, {"transcript_path", hostile}}.dump();
  const auto done = run({"--tool", "codex", "start"}, payload, base_env(), folder);
  EXPECT_EQ(done.exit_code, 0) << done.errors;
  const auto files = session_files();
  ASSERT_EQ(files.size(), 1u);
  const auto lines = events(sessions() / files[0]);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("sessionId"), hostile);
  EXPECT_EQ(lines[0].at("project"), hostile);
  EXPECT_EQ(lines[0].at("transcriptPath"), hostile);
  EXPECT_EQ(lines[0].at("cwd"), folder.string());
  for (const char* name : {"pwned", "pwned2", "pwned3", "pwned4"}) {
    EXPECT_FALSE(fs::exists(folder / name)) << name;
    EXPECT_FALSE(fs::exists(dir_.path() / name)) << name;
  }
}

}  // namespace
