#include "tavo_agents/summarizer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "tavo_core/log.hpp"
#include "tools/tool_files_support.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tavo_agents::AgentTool;
using tavo_testing::ScopedEnv;
namespace summarizer = tavo_agents::summarizer;

std::string lines(const std::vector<json>& values) {
  std::string text;
  for (const auto& value : values) text += value.dump() + "\n";
  return text;
}

json user(const json& content) { return {{"type", "user"}, {"message", {{"role", "user"}, {"content", content}}}}; }
json text_part(const std::string& text) { return {{"type", "text"}, {"text", text}}; }
json response_item(const std::string& text) {
  return {{"type", "response_item"},
          {"payload", {{"type", "message"}, {"role", "user"}, {"content", json::array({{{"type", "input_text"}, {"text", text}}})}}}};
}
json event_msg(const std::string& text) {
  return {{"type", "event_msg"}, {"payload", {{"type", "user_message"}, {"message", text}}}};
}

TEST(ReadUserMessages, TranscriptCases) {
  struct Case {
    const char* name;
    std::string transcript;
    std::vector<std::string> messages;
  };
  json meta = user("meta text");
  meta["isMeta"] = true;
  json environment = response_item("The real request");
  environment["payload"]["content"].insert(environment["payload"]["content"].begin(),
                                           json{{"type", "input_text"}, {"text", "<environment_context>cwd</environment_context>"}});
  std::vector<json> eight;
  for (int i = 0; i < 8; ++i) eight.push_back(user("m" + std::to_string(i)));
  const Case cases[] = {
      {"user lines", lines({user("Fix the login form"), user(json::array({{{"type", "image"}, {"text", "x"}}})), meta,
                            user("Add tests")}),
       {"Fix the login form", "Add tests"}},
      {"injected parts dropped",
       lines({user(json::array({text_part("<system-reminder>x</system-reminder>"), text_part("  Refactor the parser  ")}))}),
       {"Refactor the parser"}},
      {"a string part spoils the line", lines({user(json::array({"plain", text_part("kept?")}))}), {}},
      {"response and event of one message count once",
       lines({response_item("Run the migration"), event_msg("Run the migration"), event_msg("Run the migration")}),
       {"Run the migration", "Run the migration"}},
      {"two events both count", lines({event_msg("same"), event_msg("same")}), {"same", "same"}},
      {"environment context dropped", lines({environment}), {"The real request"}},
      {"the first six", lines(eight), {"m0", "m1", "m2", "m3", "m4", "m5"}},
      {"long messages cut", lines({user(std::string(250, 'a'))}), {std::string(200, 'a')}},
      {"junk lines skipped", "not json\n[1]\n{\"type\":3}\r\n" + user("ok").dump() + "\r\n" + user("last").dump(), {"ok", "last"}},
      {"other roles ignored",
       lines({json::parse(R"({"type":"response_item","payload":{"type":"message","role":"assistant","content":"no"}})")}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summarizer::read_user_messages(c.transcript, 6, 200), c.messages);
  }
  EXPECT_EQ(summarizer::bullet_list({"Fix the login form", "Add tests"}), "- Fix the login form\n- Add tests");
  EXPECT_EQ(summarizer::bullet_list({}), "");
}

TEST(CleanTitle, Cases) {
  struct Case {
    std::string answer;
    std::optional<std::string> title;
  };
  const Case cases[] = {
      {"\"Login-Fehler beheben.\"", "Login-Fehler beheben"},
      {"- **Neue Suche**", "**Neue Suche"},
      {"...", std::nullopt},
      {"  \u2022 Punkt \u2022 ", "Punkt"},
      {"'x'", "x"},
      {std::string(150, 'b'), std::string(120, 'b')},
      {std::string(150, 'b') + "\u00e4", std::string(120, 'b')},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(summarizer::clean_title(c.answer), c.title) << c.answer;
  EXPECT_EQ(summarizer::kTitleInstructions.size(), 289u);
}

class Titles : public tavo_agents::testing::ToolFiles {
 protected:
  Titles()
      : home_env_("HOME", home_.string()),
        tmp_env_("TMPDIR", (dir_.path() / "tmp").string()),
        path_env_("PATH", (dir_.path() / "bin").string() + ":/usr/bin:/bin"),
        record_("FAKE_RECORD", (dir_.path() / "record.jsonl").string()),
        mode_("FAKE_MODE", std::nullopt),
        answer_("FAKE_ANSWER", "\"Login-Fehler beheben.\"") {
    fs::create_directories(dir_.path() / "tmp");
    for (const char* name : {"claude", "codex"}) {
      fs::create_directories(dir_.path() / "bin");
      fs::copy_file(ZARVO_AI_FAKE_TOOL, dir_.path() / "bin" / name);
      fs::permissions(dir_.path() / "bin" / name, fs::perms::owner_all);
    }
    component_ = tavo_agents::build_tracker(environment_, nullptr);
    write(home_ / ".claude" / "projects" / "p" / "s1.jsonl", lines({user("Fix the login form"), user("Add tests")}));
    write(home_ / ".codex" / "sessions" / "s2.jsonl", lines({event_msg("Run the migration")}));
  }
  std::vector<json> records() const {
    std::vector<json> runs;
    std::ifstream in(dir_.path() / "record.jsonl");
    for (std::string line; std::getline(in, line);) runs.push_back(json::parse(line));
    return runs;
  }

  ScopedEnv home_env_, tmp_env_, path_env_, record_, mode_, answer_;
  std::shared_ptr<const tavo_agents::Summarizer> component_;
};

TEST_F(Titles, ClaudeTitlesWithHaiku) {
  auto title = summarizer::summarize(*component_, home_ / ".claude" / "projects" / "p" / "s1.jsonl", AgentTool::claude,
                                     std::string("feature/login"), {});
  EXPECT_EQ(title, "Login-Fehler beheben");
  const auto runs = records();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["stdin"], "Git-Branch der Sitzung: feature/login\n- Fix the login form\n- Add tests");
  EXPECT_EQ(runs[0]["argv"], json({"--print", "--strict-mcp-config", "--tools", "", "--model", "haiku", "--system-prompt",
                                   std::string(summarizer::kTitleInstructions) +
                                       "\n\nKeep your answer under approximately 48 words."}));
}

TEST_F(Titles, CodexTitlesWithItsOwnPrompt) {
  auto title = summarizer::summarize(*component_, home_ / ".codex" / "sessions" / "s2.jsonl", AgentTool::codex, std::string(), {});
  EXPECT_EQ(title, "Login-Fehler beheben");
  const auto runs = records();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["stdin"], summarizer::codex_prompt("- Run the migration"));
  EXPECT_EQ(runs[0]["argv"], json({"exec", "--ephemeral", "--sandbox", "read-only", "--skip-git-repo-check",
                                   "--ignore-user-config", "--ignore-rules", "--color", "never"}));
  EXPECT_EQ(runs[0]["cwd"], (dir_.path() / "tmp").string());
}

TEST_F(Titles, NothingIsAskedWithoutAUsableTranscript) {
  write(dir_.path() / "outside.jsonl", lines({user("x")}));
  write(home_ / ".claude" / "empty.jsonl", lines({user("<command-name>x</command-name>")}));
  write(home_ / ".gemini" / "t.jsonl", lines({user("x")}));
  EXPECT_FALSE(summarizer::summarize(*component_, dir_.path() / "outside.jsonl", AgentTool::claude, std::nullopt, {}));
  EXPECT_FALSE(summarizer::summarize(*component_, home_ / ".claude" / ".." / ".." / "outside.jsonl", AgentTool::claude,
                                     std::nullopt, {}));
  EXPECT_FALSE(summarizer::summarize(*component_, home_ / ".claude" / "empty.jsonl", AgentTool::claude, std::nullopt, {}));
  EXPECT_FALSE(summarizer::summarize(*component_, home_ / ".gemini" / "t.jsonl", AgentTool::antigravity, std::nullopt, {}));
  EXPECT_TRUE(records().empty());
}

TEST_F(Titles, AFailedAskLeavesOneDebugLine) {
  ScopedEnv mode("FAKE_MODE", "exit2");
  tavo_core::log::set_min_level(tavo_core::log::Level::debug);
  tavo_core::log::Capture capture;
  EXPECT_FALSE(summarizer::summarize(*component_, home_ / ".claude" / "projects" / "p" / "s1.jsonl", AgentTool::claude,
                                     std::nullopt, {}));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::debug, "tavo_agents::summarizer",
                               "agent session summary failed (claude): Server error 2:   only stdout"));
}

}  // namespace
