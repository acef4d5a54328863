#include "agent_hooks/tracking_setup.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_channel.hpp"
#include "tavo_core/child_process.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_mcp/agent_hook_script.hpp"

namespace {

namespace fs = std::filesystem;
namespace hooks = zarvo_mcp::agent_hooks;
using zarvo_mcp::server::ServerState;
using zarvo_mcp::testing::FakeChannel;

// A home with its own temporary folder and a container beside the projects, all under one
// fresh folder (which itself lies in the system's temporary folder).
class TrackingSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path base = fs::canonical(dir_.path());
    home_ = base / "home";
    project_ = home_ / "code" / "repo";
    fs::create_directories(project_);
    fs::create_directories(home_ / "tmp");
    fs::create_directories(home_ / ".config" / "x");
    state_.container = base / "container";
    fs::create_directories(state_.container);
  }

  std::string read(const fs::path& path) const {
    auto text = tavo_core::file_io::read_file(path);
    return text ? *text : "<missing>";
  }
  fs::path settings() const { return project_ / ".claude" / "settings.local.json"; }
  fs::path script() const { return home_ / ".tavo" / "tavo-agent-hook.sh"; }

  hooks::SetupTrackingAnswer run(const nlohmann::json& arguments, FakeChannel& channel) const {
    return hooks::setup_tracking(arguments, state_, channel);
  }
  hooks::SetupTrackingAnswer run_allowed(const nlohmann::json& arguments) const {
    FakeChannel channel;
    channel.answer(nlohmann::json{{"action", "accept"}});
    ServerState asking = state_;
    asking.client_elicitation = true;
    return hooks::setup_tracking(arguments, asking, channel);
  }

  tavo_testing::TempDir dir_;
  fs::path home_;
  fs::path project_;
  ServerState state_;
  std::optional<tavo_testing::ScopedEnv> home_env_;
  std::optional<tavo_testing::ScopedEnv> temp_env_;

  // HOME and TMPDIR name the test's own folders until the test ends.
  void point_environment() {
    home_env_.reset();
    temp_env_.reset();
    home_env_.emplace("HOME", home_.string());
    temp_env_.emplace("TMPDIR", (home_ / "tmp").string());
  }
};

TEST_F(TrackingSetup, FoldersThatAreNoProjectFoldersAreRefusedBeforeAnythingIsAsked) {
  point_environment();
  fs::create_directories(project_ / "linked");
  fs::create_symlink(home_ / "elsewhere", project_ / "linked" / ".claude");
  fs::create_directories(home_ / "tmp" / "work");
  fs::create_directories(state_.container / "inside");
  ASSERT_FALSE(tavo_core::file_io::write_file(project_ / "file.txt", "x"));
  struct Case {
    nlohmann::json arguments;
    std::string text;
  };
  const auto in = [&](const fs::path& folder) { return nlohmann::json{{"project", "Web"}, {"directory", folder.string()}}; };
  const auto refused = [](const std::string& folder, const std::string& reason) {
    return "Error: setup_tracking refuses " + folder + ": " + reason + ". Nothing was written.";
  };
  const Case cases[] = {
      {nlohmann::json::object(), "Missing 'project'."},
      {{{"project", "   "}}, "Error: project name must not be empty"},
      {{{"project", 7}}, "Error: project name must not be empty"},
      {in("code/repo"), refused("code/repo", "pass the absolute path of the project folder")},
      {in(home_ / "nope"), refused((home_ / "nope").string(), "the folder does not exist")},
      {in(project_ / "file.txt"), refused((project_ / "file.txt").string(), "not a folder")},
      {in("/"), refused("/", "the file-system root is not a project folder")},
      {in(home_), refused(home_.string(), "the home folder (or a folder above it) is not a project folder")},
      {in(home_.parent_path()), refused(home_.parent_path().string(), "the home folder (or a folder above it) is not a project folder")},
      {in(home_ / ".config" / "x"), refused((home_ / ".config" / "x").string(), "hidden folders of the home (settings, keys) are not project folders")},
      {in(home_ / "tmp" / "work"), refused((home_ / "tmp" / "work").string(), "a system folder is not a project folder")},
      {in("/usr/share"), refused("/usr/share", "a system folder is not a project folder")},
      {in(state_.container / "inside"), refused((state_.container / "inside").string(), "the zarvo container is not a project folder")},
      {in(project_ / "linked"), refused((project_ / "linked").string(), ".claude is a symbolic link")},
  };
  for (const auto& c : cases) {
    FakeChannel channel;
    ServerState asking = state_;
    asking.client_elicitation = true;
    const auto answer = hooks::setup_tracking(c.arguments, asking, channel);
    EXPECT_TRUE(answer.is_error) << c.arguments.dump();
    EXPECT_EQ(answer.text, c.text) << c.arguments.dump();
    EXPECT_TRUE(channel.sent.empty()) << c.arguments.dump();
  }
  EXPECT_FALSE(fs::exists(home_ / ".tavo"));
}

TEST_F(TrackingSetup, TheUserOrTheWorkspaceFoldersDecide) {
  point_environment();
  const nlohmann::json arguments{{"project", "Web\nsite"}, {"client", " Acme\r\nCo "}, {"directory", project_.string()}};
  struct Case {
    const char* name;
    bool elicitation, roots;
    std::vector<std::optional<nlohmann::json>> answers;
    std::string text_start;
    std::vector<std::string> methods;
  };
  const std::string cannot = "Error: setup_tracking needs the user's confirmation of the folder";
  const std::string outside = "Error: " + project_.string() + " is outside this client's workspace folders";
  const nlohmann::json inside_roots = {{"roots", {{{"uri", "file://" + (home_ / "code").string()}}}}};
  const nlohmann::json other_roots = {{"roots", {{{"uri", "file:///srv"}}, {{"uri", "https://x/"}}}}};
  const Case cases[] = {
      {"declined", true, false, {nlohmann::json{{"action", "decline"}}}, "Error: the user declined setting up tracking", {"elicitation/create"}},
      {"said no", true, true, {nlohmann::json{{"action", "accept"}, {"content", {{"allow", false}}}}}, "Error: the user declined", {"elicitation/create"}},
      {"cancelled", true, false, {nlohmann::json{{"action", "cancel"}}}, "Error: the user declined", {"elicitation/create"}},
      {"failed question, no roots", true, false, {std::nullopt}, cannot, {"elicitation/create"}},
      {"failed question, roots inside", true, true, {std::nullopt, inside_roots}, "Tracking set up", {"elicitation/create", "roots/list"}},
      {"roots outside", false, true, {other_roots}, outside, {"roots/list"}},
      {"no roots at all", false, true, {nlohmann::json{{"roots", nlohmann::json::array()}}}, outside, {"roots/list"}},
      {"roots unanswered", false, true, {std::nullopt}, cannot, {"roots/list"}},
      {"neither", false, false, {}, cannot, {}},
      {"allowed", true, false, {nlohmann::json{{"action", "accept"}}}, "Tracking set up", {"elicitation/create"}},
  };
  for (const auto& c : cases) {
    std::error_code ignored;
    fs::remove(project_ / ".tavo", ignored);
    FakeChannel channel;
    for (const auto& answer : c.answers) channel.answer(answer);
    ServerState state = state_;
    state.client_elicitation = c.elicitation;
    state.client_roots = c.roots;
    const auto answer = hooks::setup_tracking(arguments, state, channel);
    EXPECT_EQ(answer.text.rfind(c.text_start, 0), 0u) << c.name << ": " << answer.text;
    EXPECT_EQ(answer.is_error, c.text_start != "Tracking set up") << c.name;
    std::vector<std::string> methods;
    for (const auto& sent : channel.sent) methods.push_back(sent.method);
    EXPECT_EQ(methods, c.methods) << c.name;
    EXPECT_EQ(fs::exists(project_ / ".tavo"), !answer.is_error) << c.name;
    if (!channel.sent.empty() && channel.sent[0].method == "elicitation/create") {
      EXPECT_EQ(channel.sent[0].params["message"],
                "Set up automatic Tavo time tracking for project \"Web site\" in this folder?\n" + project_.string() +
                    "\nThis writes a .tavo file and Claude Code hooks (.claude/settings.local.json) there.")
          << c.name;
    }
  }
  // Control characters of the arguments never reach the marker as lines of their own.
  EXPECT_EQ(read(project_ / ".tavo"), "Acme  Co / Web site\n");
}

TEST_F(TrackingSetup, TheFilesMergeWithTheUsersAndStayTheSameOnASecondRun) {
  point_environment();
  fs::create_directories(project_ / ".claude");
  const nlohmann::json user = {
      {"model", "opus"},
      {"hooks",
       {{"PostToolUse", {{{"matcher", "Bash"}, {"hooks", {{{"type", "command"}, {"command", "echo mine"}}}}}}},
        {"Stop", {{{"hooks", {{{"type", "command"}, {"command", "sh '/old/place/tavo-agent-hook.sh' --tool claude activity"}}}}}}},
        {"SessionEnd", "not a list"}}}};
  ASSERT_FALSE(tavo_core::file_io::write_file(settings(), user.dump()));
  ASSERT_FALSE(tavo_core::file_io::write_file(project_ / ".tavo", "Old\n"));
  const nlohmann::json arguments{{"project", " Web "}, {"client", ""}, {"directory", project_.string()}};

  const auto first = run_allowed(arguments);
  ASSERT_FALSE(first.is_error) << first.text;
  const std::string settings_after_first = read(settings());
  EXPECT_EQ(first.text, "Tracking set up for project \"Web\" in " + project_.string() + "\n" +
                            "• Hook script " + script().string() + ": installed (executable, 0o755)\n" +
                            "• " + settings().string() +
                            ": Claude Code hooks merged (SessionStart, Stop, SessionEnd, PostToolUse, UserPromptSubmit)\n" +
                            "• " + (project_ / ".tavo").string() + ": written\n" +
                            "Every Claude Code session in this folder will now be tracked in Tavo.");
  EXPECT_EQ(read(script()), zarvo_mcp::agent_hook_script());
  struct stat info {};
  ASSERT_EQ(::stat(script().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(read(project_ / ".tavo"), "Web\n");

  const auto written = nlohmann::json::parse(settings_after_first);
  EXPECT_EQ(written["model"], "opus");
  const std::string ours = hooks::hook_command(script(), "activity", state_.container);
  EXPECT_EQ(written["hooks"]["PostToolUse"],
            (nlohmann::json{{{"matcher", "Bash"}, {"hooks", {{{"type", "command"}, {"command", "echo mine"}}}}},
                            {{"hooks", {{{"type", "command"}, {"command", ours}}}}}}));
  for (const auto& row : hooks::kHookEvents) {
    const auto& entries = written["hooks"][std::string(row.event)];
    ASSERT_TRUE(entries.is_array()) << row.event;
    EXPECT_EQ(entries.back(), (nlohmann::json{{"hooks", {{{"type", "command"},
                                                           {"command", hooks::hook_command(script(), row.kind, state_.container)}}}}}))
        << row.event;
    EXPECT_EQ(entries.size(), row.event == "PostToolUse" ? 2u : 1u) << row.event;
  }
  EXPECT_EQ(settings_after_first.substr(0, 13), "{\n  \"hooks\": ");
  EXPECT_NE(settings_after_first.back(), '\n');

  ASSERT_EQ(::chmod(script().c_str(), 0644), 0);
  const auto second = run_allowed(arguments);
  EXPECT_NE(second.text.find(": up-to-date (executable, 0o755)"), std::string::npos) << second.text;
  EXPECT_EQ(read(settings()), settings_after_first);
  ASSERT_EQ(::stat(script().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  for (const auto& entry : fs::directory_iterator(project_ / ".claude"))
    EXPECT_EQ(entry.path().filename(), "settings.local.json");
}

TEST_F(TrackingSetup, SettingsThatAreNoObjectAreLeftAsTheyAre) {
  point_environment();
  fs::create_directories(project_ / ".claude");
  struct Case {
    std::string content;
    bool written;
  };
  const Case cases[] = {{"[]", false}, {"{\"a\":", false}, {"\xff\xfe{}", false}, {" \n\t", true},
                        {R"({"hooks": []})", true}};
  for (const auto& c : cases) {
    ASSERT_FALSE(tavo_core::file_io::write_file(settings(), c.content));
    const auto answer = run_allowed({{"project", "Web"}, {"directory", project_.string()}});
    EXPECT_EQ(answer.is_error, !c.written) << c.content;
    if (c.written) {
      const auto written = nlohmann::json::parse(read(settings()));
      EXPECT_EQ(written.size(), 1u) << c.content;
      EXPECT_EQ(written["hooks"].size(), 5u) << c.content;
      continue;
    }
    EXPECT_EQ(answer.text, "Error: " + settings().string() +
                               " is not a valid JSON object; fix or remove it, then run setup_tracking again");
    EXPECT_EQ(read(settings()), c.content);
  }
}

TEST_F(TrackingSetup, HookCommandsQuoteEveryPathAndRunTheScript) {
  EXPECT_EQ(hooks::hook_command("/home/a b/.tavo/tavo-agent-hook.sh", "start", std::nullopt),
            "sh '/home/a b/.tavo/tavo-agent-hook.sh' --tool claude start");
  EXPECT_EQ(hooks::hook_command("/home/o'neil/.tavo/tavo-agent-hook.sh", "end", fs::path("/data/c\\x")),
            "ZARVO_CONTAINER_DIR='/data/c\\x' sh '/home/o'\\''neil/.tavo/tavo-agent-hook.sh' --tool claude end");

  // A home with a quote and a container that is not the default: each written command, run by
  // sh -c with a hook payload, appends its line to the container the server serves.
  home_ = fs::canonical(dir_.path()) / "o'neil home";
  project_ = home_ / "repo";
  fs::create_directories(project_);
  fs::create_directories(home_ / "tmp");
  point_environment();
  const auto answer = run_allowed({{"project", "Web"}, {"client", "Acme"}, {"directory", project_.string()}});
  ASSERT_FALSE(answer.is_error) << answer.text;
  const auto written = nlohmann::json::parse(read(settings()));
  for (const auto& row : hooks::kHookEvents) {
    const std::string command = written["hooks"][std::string(row.event)].back()["hooks"][0]["command"];
    EXPECT_EQ(command.rfind("ZARVO_CONTAINER_DIR='", 0), 0u) << command;
    tavo_core::child_process::Options options;
    options.environment = std::vector<std::string>{"HOME=" + home_.string(), "PATH=/usr/bin:/bin", "TMPDIR=" + (home_ / "tmp").string()};
    options.folder = project_;
    options.input = nlohmann::json{{"session_id", "s-" + std::string(row.event)}, {"cwd", project_.string()}}.dump();
    options.time_limit = std::chrono::seconds(60);
    const auto done = tavo_core::child_process::run({"/bin/sh", "-c", command}, options);
    ASSERT_TRUE(done);
    const fs::path events = state_.container / "ai-sessions" / ("claude-s-" + std::string(row.event) + ".jsonl");
    const auto line = nlohmann::json::parse(read(events));
    EXPECT_EQ(line["kind"], row.kind) << row.event;
    EXPECT_EQ(line["project"], "Acme / Web") << row.event;
    EXPECT_EQ(line["cwd"], project_.string()) << row.event;
  }
}

// While the user thinks, another program puts a link where the marker goes.
class LinkingChannel final : public zarvo_mcp::protocol::ClientChannel {
 public:
  LinkingChannel(fs::path link, fs::path target) : link_(std::move(link)), target_(std::move(target)) {}
  std::optional<nlohmann::json> request(std::string_view, const nlohmann::json&) override {
    fs::create_symlink(target_, link_);
    return nlohmann::json{{"action", "accept"}};
  }

 private:
  fs::path link_, target_;
};

TEST_F(TrackingSetup, LinksAreLookedForAgainAfterTheAnswer) {
  point_environment();
  const fs::path elsewhere = home_ / "elsewhere.txt";
  ASSERT_FALSE(tavo_core::file_io::write_file(elsewhere, "mine\n"));
  LinkingChannel channel(project_ / ".tavo", elsewhere);
  ServerState asking = state_;
  asking.client_elicitation = true;
  const auto answer = hooks::setup_tracking({{"project", "Web"}, {"directory", project_.string()}}, asking, channel);
  EXPECT_TRUE(answer.is_error);
  EXPECT_EQ(answer.text, "Error: setup_tracking refuses " + project_.string() + ": .tavo is a symbolic link. Nothing was written.");
  EXPECT_EQ(read(elsewhere), "mine\n");
  EXPECT_FALSE(fs::exists(home_ / ".tavo"));
  EXPECT_FALSE(fs::exists(project_ / ".claude"));
}

TEST(TrackingSetupParts, ReferencesAndLineEnds) {
  EXPECT_TRUE(hooks::references_hook_script({{"hooks", {{{"command", "x /a/tavo-agent-hook.sh y"}}}}}));
  EXPECT_FALSE(hooks::references_hook_script({{"hooks", {{{"command", "tavo-agent-hook"}}}}}));
  EXPECT_FALSE(hooks::references_hook_script({{"hooks", {{{"command", 5}}, "tavo-agent-hook.sh"}}}));
  EXPECT_FALSE(hooks::references_hook_script("tavo-agent-hook.sh"));
  EXPECT_EQ(hooks::trim_line_end("a\r\n\n"), "a");
  EXPECT_EQ(hooks::refuse_folder("/x", "not a folder"), "Error: setup_tracking refuses /x: not a folder. Nothing was written.");
}

}  // namespace
