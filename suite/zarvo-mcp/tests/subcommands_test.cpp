#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "agent_hooks/emit.hpp"
#include "statusline/statusline.hpp"
#include "tavo_core/child_process.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/time.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_mcp/agent_hook_script.hpp"

namespace {

namespace fs = std::filesystem;
namespace statusline = zarvo_mcp::statusline;
using tavo_core::Instant;
using tavo_core::child_process::Finished;

const fs::path kProgram = fs::path(TAVO_BINARY_DIR) / "suite" / "zarvo-mcp" / "zarvo-mcp";

class Subcommands : public ::testing::Test {
 protected:
  void SetUp() override {
    container_ = dir_.path() / "container";
    script_ = dir_.path() / "tavo-agent-hook.sh";
    ASSERT_FALSE(tavo_core::file_io::write_file(script_, zarvo_mcp::agent_hook_script()));
  }

  Finished run(const std::vector<std::string>& argv, const std::string& input = {},
               std::map<std::string, std::string> extra = {}) const {
    std::map<std::string, std::string> env{{"HOME", dir_.path().string()}, {"PATH", "/usr/bin:/bin"},
                                           {"ZARVO_CONTAINER_DIR", container_.string()}};
    for (auto& [name, value] : extra) env[name] = value;
    tavo_core::child_process::Options options;
    options.environment.emplace();
    for (const auto& [name, value] : env) options.environment->push_back(name + "=" + value);
    options.folder = dir_.path();
    options.input = input;
    options.capture_errors = true;
    options.time_limit = std::chrono::seconds(60);
    auto done = tavo_core::child_process::run(argv, options);
    EXPECT_TRUE(done);
    return done ? *done : Finished{};
  }
  Finished emit(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) const {
    args.insert(args.begin(), {kProgram.string(), "agent-hook-emit"});
    return run(args, {}, std::move(extra));
  }
  std::vector<std::string> lines(const std::string& file) const {
    std::vector<std::string> out;
    auto text = tavo_core::file_io::read_file(container_ / "ai-sessions" / file);
    if (!text) return out;
    std::size_t start = 0;
    while (start < text->size()) {
      const auto end = text->find('\n', start);
      if (end == std::string::npos) break;
      out.push_back(text->substr(start, end - start));
      start = end + 1;
    }
    return out;
  }
  static std::string without_timestamp(const std::string& line) {
    const auto at = line.find(", \"timestamp\": \"");
    return at == std::string::npos ? line : line.substr(0, at);
  }

  tavo_testing::TempDir dir_;
  fs::path container_;
  fs::path script_;
};

TEST_F(Subcommands, EmitWritesTheScriptsOwnLine) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::string start;  // the line before its timestamp
  };
  const Case cases[] = {
      {{"claude", "start", "s1", "/p"}, "claude-s1.jsonl", R"({"tool": "claude", "sessionId": "s1", "cwd": "/p", "kind": "start")"},
      {{"claude", "end", "s2", "/p", ""}, "claude-s2.jsonl", R"({"tool": "claude", "sessionId": "s2", "cwd": "/p", "kind": "end")"},
      {{"claude", "end", "s3", "/p", "", "/t.jsonl"}, "claude-s3.jsonl",
       R"({"tool": "claude", "sessionId": "s3", "cwd": "/p", "transcriptPath": "/t.jsonl", "kind": "end")"},
      {{"claude", "activity", "../../x", "/p\\q", "Acme / Web"}, "claude-.._.._x.jsonl",
       R"({"tool": "claude", "sessionId": "../../x", "cwd": "/p\\q", "project": "Acme / Web", "kind": "activity")"},
      {{"codex", "activity", "s4", "/h\xC3\xA4\t\x7F\xF0\x9F\x98\x80", "\"q\""}, "codex-s4.jsonl",
       R"({"tool": "codex", "sessionId": "s4", "cwd": "/h\u00e4\t\u007f\ud83d\ude00", "project": "\"q\"", "kind": "activity")"},
  };
  for (const auto& c : cases) {
    const auto done = emit(c.args);
    EXPECT_EQ(done.exit_code, 0) << c.file << done.errors;
    EXPECT_EQ(done.errors, "");
    const auto written = lines(c.file);
    ASSERT_EQ(written.size(), 1u) << c.file;
    EXPECT_EQ(without_timestamp(written[0]), c.start) << c.file;
    EXPECT_EQ(written[0].size(), c.start.size() + std::string(R"(, "timestamp": "2026-01-01T00:00:00Z"})").size());
    EXPECT_EQ(written[0].back(), '}');
  }
  ASSERT_EQ(emit({"claude", "start", "s1", "/p"}).exit_code, 0);
  EXPECT_EQ(lines("claude-s1.jsonl").size(), 2u);
}

TEST_F(Subcommands, EmitAndTheScriptWriteTheSameLine) {
  const fs::path project = dir_.path() / "h\xC3\xA4 \"q\"\tx";
  fs::create_directories(project);
  ASSERT_FALSE(tavo_core::file_io::write_file(project / ".tavo", "Acme / W\xC3\xA9" "b \xF0\x9F\x98\x80\n"));
  const std::string payload =
      nlohmann::json{{"session_id", "same"}, {"cwd", project.string()}, {"transcript_path", "/t/x.jsonl"}}.dump();
  const auto hooked = run({"/bin/sh", script_.string(), "--tool", "claude", "activity"}, payload);
  ASSERT_EQ(hooked.exit_code, 0) << hooked.errors;
  const auto emitted = emit({"claude", "activity", "same", project.string(), "Acme / W\xC3\xA9" "b \xF0\x9F\x98\x80", "/t/x.jsonl"});
  ASSERT_EQ(emitted.exit_code, 0) << emitted.errors;
  const auto written = lines("claude-same.jsonl");
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(without_timestamp(written[1]), without_timestamp(written[0]));
  EXPECT_EQ(written[1].size(), written[0].size());
}

TEST_F(Subcommands, EmitRefusesWrongCountsAndReportsUnwritableFolders) {
  for (const auto& args : {std::vector<std::string>{"a", "b", "c"}, std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}}) {
    const auto done = emit(args);
    EXPECT_EQ(done.exit_code, 2);
    EXPECT_EQ(done.errors, "usage: zarvo-mcp agent-hook-emit <tool> <kind> <session> <cwd> [<project> [<transcript>]]\n");
  }
  EXPECT_FALSE(fs::exists(container_));
  ASSERT_FALSE(tavo_core::file_io::write_file(dir_.path() / "file", "x"));
  const auto done = emit({"claude", "start", "s", "/p"}, {{"ZARVO_CONTAINER_DIR", (dir_.path() / "file" / "c").string()}});
  EXPECT_EQ(done.exit_code, 1);
  EXPECT_EQ(done.errors.rfind("zarvo-mcp agent-hook-emit: ", 0), 0u) << done.errors;
  EXPECT_NE(done.errors.find("Not a directory"), std::string::npos) << done.errors;
}

Instant at(std::int64_t seconds) { return *Instant::from_unix(seconds); }

TEST(StatuslineParts, SegmentsDurationsAndStaleness) {
  struct Case {
    std::int64_t minutes;
    std::string project;
    std::int64_t age;
    std::optional<std::string> segment;
  };
  const Case cases[] = {
      {59, "", 0, "\u23F1 59m"},
      {60, "", 0, "\u23F1 1:00h"},
      {65, "Website relaunch", 0, "\u23F1 1:05h \u00B7 Website relaunch"},
      {1439, "", 0, "\u23F1 23:59h"},
      {600, "", 0, "\u23F1 10:00h"},
      {-3, "", 0, "\u23F1 -3m"},
      {5, "", 900, "\u23F1 5m"},
      {5, "", 901, std::nullopt},
      {5, "", -4000, "\u23F1 5m"},
  };
  for (const auto& c : cases) {
    const statusline::LiveStatus status{c.project, c.minutes, at(1'700'000'000)};
    EXPECT_EQ(statusline::format_live_segment(status, at(1'700'000'000 + c.age), statusline::kLiveStaleSeconds), c.segment)
        << c.minutes << " " << c.age;
  }
  // 900.9 s is 900 whole seconds.
  const statusline::LiveStatus status{"", 1, at(1'700'000'000)};
  EXPECT_TRUE(statusline::format_live_segment(status, *Instant::from_unix(1'700'000'900, 900'000'000), 900));
}

TEST(StatuslineParts, InputsLiveFilesAndSavedCommands) {
  EXPECT_EQ(statusline::session_id_from_input(R"({"session_id":"","sessionId":"b","thread-id":"c"})"), "b");
  EXPECT_EQ(statusline::session_id_from_input(R"({"session_id":5,"conversation_id":"d"})"), "d");
  EXPECT_EQ(statusline::session_id_from_input("[1]"), std::nullopt);
  EXPECT_EQ(statusline::session_id_from_input("not json"), std::nullopt);

  struct Live {
    std::string text;
    bool readable;
  };
  const Live lives[] = {
      {R"({"project":"P","activeMinutes":5,"updatedAt":"2026-01-02T10:00:00+01:00","extra":1})", true},
      {R"(["P", 5, "2026-01-02T09:00:00Z"])", true},
      {R"({"project":"P","activeMinutes":5.5,"updatedAt":"2026-01-02T09:00:00Z"})", false},
      {R"({"project":"P","activeMinutes":9223372036854775808,"updatedAt":"2026-01-02T09:00:00Z"})", false},
      {R"({"project":"P","project":"Q","activeMinutes":5,"updatedAt":"2026-01-02T09:00:00Z"})", false},
      {R"({"project":"P","updatedAt":"2026-01-02T09:00:00Z"})", false},
      {R"({"project":"P","activeMinutes":5,"updatedAt":"yesterday"})", false},
  };
  for (const auto& live : lives) {
    const auto status = statusline::parse_live_status(live.text);
    EXPECT_EQ(status.has_value(), live.readable) << live.text;
    if (status) {
      EXPECT_EQ(status->updated_at.unix_seconds(), at(1767344400).unix_seconds()) << live.text;
    }
  }

  EXPECT_EQ(statusline::previous_command(R"({"original":{"type":"command","command":" x "}})"), " x ");
  EXPECT_EQ(statusline::previous_command(R"({"original":{"command":"y"}})"), "y");
  EXPECT_EQ(statusline::previous_command(R"({"original":{"type":"static","command":"y"}})"), std::nullopt);
  EXPECT_EQ(statusline::previous_command(R"({"original":{"command":"  "}})"), std::nullopt);
  EXPECT_EQ(statusline::previous_command(R"({"original":"y"})"), std::nullopt);

  const auto every_file = [](const fs::path&) { return true; };
  EXPECT_EQ(statusline::find_git_bash("/opt/bash", every_file), fs::path("/opt/bash"));
  EXPECT_EQ(statusline::find_git_bash("bin/bash", every_file), fs::path("/bin/sh"));
  EXPECT_EQ(statusline::find_git_bash(std::nullopt, [](const fs::path&) { return false; }), std::nullopt);

  EXPECT_EQ(statusline::join_line("model x\n", "S"), "model x  S");
  EXPECT_EQ(statusline::join_line("\n\r\n", "S"), "S");
  EXPECT_EQ(statusline::join_line("model x\n", std::nullopt), "model x\n");
  EXPECT_EQ(statusline::join_line(std::nullopt, std::nullopt), "");
}

class Statusline : public Subcommands {
 protected:
  void live(const std::string& id, std::int64_t minutes, const std::string& project, std::int64_t age = 0) const {
    fs::create_directories(container_ / "ai-sessions" / "_live");
    const auto updated = Instant::from_unix(Instant::now().unix_seconds() - age);
    ASSERT_FALSE(tavo_core::file_io::write_file(
        container_ / "ai-sessions" / "_live" / (id + ".json"),
        nlohmann::json{{"project", project}, {"activeMinutes", minutes}, {"updatedAt", tavo_core::format_rfc3339_utc(*updated)}}.dump()));
  }
  fs::path saved(const nlohmann::json& original) {
    const fs::path file = dir_.path() / ("saved-" + std::to_string(++saved_count_) + ".json");
    EXPECT_FALSE(tavo_core::file_io::write_file(file, nlohmann::json{{"original", original}}.dump()));
    return file;
  }
  Finished line(const std::string& input, std::vector<std::string> args = {}, std::map<std::string, std::string> extra = {}) const {
    args.insert(args.begin(), {kProgram.string(), "statusline"});
    return run(args, input, std::move(extra));
  }
  int saved_count_ = 0;
};

TEST_F(Statusline, TheSessionsLiveSegment) {
  live("abc", 59, "");
  live("a.b-c_D9", 75, "Web");
  live("old", 5, "", 1000);
  live("..", 5, "");
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {R"({"session_id":"abc"})", "\u23F1 59m"},
      {R"({"session_id":"a.b-c_D9"})", "\u23F1 1:15h \u00B7 Web"},
      {R"({"session_id":"old"})", ""},
      {R"({"session_id":".."})", ""},
      {R"({"session_id":"a/b"})", ""},
      {R"({"session_id":""})", ""},
      {"\xff", ""},
  };
  for (const auto& c : cases) {
    const auto done = line(c.input);
    EXPECT_EQ(done.exit_code, 0) << c.input;
    EXPECT_EQ(done.output, c.output) << c.input;
    EXPECT_EQ(done.errors, "") << c.input;
  }
}

TEST_F(Statusline, ThePreviousCommandComesFirst) {
  live("abc", 59, "");
  const std::string session = R"({"session_id":"abc"})";
  const auto printing = saved({{"type", "command"}, {"command", "cat >/dev/null; printf 'model x\\n'"}});
  struct Case {
    std::string input;
    std::vector<std::string> args;
    std::string output;
  };
  const Case cases[] = {
      {session, {"--chain", printing.string()}, "model x  \u23F1 59m"},
      {"not json", {"--chain", printing.string()}, "model x\n"},
      {session, {"--chain", saved({{"command", "printf '\\n\\n'"}}).string()}, "\u23F1 59m"},
      {session, {"--chain", saved({{"command", "read x; printf \"%s\" \"$x\""}}).string()}, "{\"session_id\":\"abc\"}  \u23F1 59m"},
      {session, {"--chain", saved({{"type", "static"}, {"command", "echo no"}}).string()}, "\u23F1 59m"},
      {session, {"--chain"}, "\u23F1 59m"},
      {session, {"--chain", printing.string(), "x", "y"}, "\u23F1 59m"},
      {session, {"--chain", (dir_.path() / "none.json").string()}, "\u23F1 59m"},
  };
  for (const auto& c : cases) {
    const auto done = line(c.input, c.args);
    EXPECT_EQ(done.exit_code, 0);
    EXPECT_EQ(done.output, c.output) << c.input << " " << (c.args.size() > 1 ? c.args[1] : "");
  }
  const auto relative = line("not json", {"--chain", printing.string()}, {{"CLAUDE_CODE_GIT_BASH_PATH", "bin/bash"}});
  EXPECT_EQ(relative.output, "model x\n");
}

TEST_F(Statusline, ACommandThatHangsIsKilledAtTenSeconds) {
  live("abc", 59, "");
  const fs::path marker = dir_.path() / "still-running";
  const auto slow = saved({{"command", "printf early; sleep 20; touch '" + marker.string() + "'"}});
  const auto started = std::chrono::steady_clock::now();
  const auto done = line(R"({"session_id":"abc"})", {"--chain", slow.string()});
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(done.exit_code, 0);
  EXPECT_EQ(done.output, "\u23F1 59m");
  EXPECT_GE(took, std::chrono::seconds(9));
  EXPECT_LT(took, std::chrono::seconds(19));
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
