#include "tavo_agents/watcher/event_watcher.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using tavo_agents::AgentSessionEvent;
using tavo_agents::watcher::EventWatcher;

std::string line(const std::string& session, const std::string& kind, const std::string& stamp,
                 const std::string& tool = "claude") {
  return R"({"tool": ")" + tool + R"(", "sessionId": ")" + session + R"(", "cwd": "/p", "kind": ")" + kind +
         R"(", "timestamp": ")" + stamp + "\"}";
}

class Tailing : public ::testing::Test {
 protected:
  Tailing() : watcher_(dir_.path() / "ai-sessions", dir_.path() / "ai-sessions" / ".offsets.json") {
    fs::create_directories(dir_.path() / "ai-sessions");
  }
  fs::path file(const std::string& name) const { return dir_.path() / "ai-sessions" / name; }
  void append(const std::string& name, const std::string& text) const {
    std::ofstream(file(name), std::ios::app | std::ios::binary) << text;
  }
  std::vector<std::string> read_sessions() {
    std::vector<std::string> ids;
    for (const auto& event : watcher_.read_new_events()) ids.push_back(event.session_id + ":" + std::to_string(static_cast<int>(event.kind)));
    return ids;
  }
  std::string offsets_text() const {
    auto text = tavo_core::file_io::read_file(file(".offsets.json"));
    return text ? *text : "<none>";
  }

  tavo_testing::TempDir dir_;
  EventWatcher watcher_;
};

TEST(EventLine, WhatIsAccepted) {
  struct Case {
    std::string text;
    bool readable;
  };
  const Case cases[] = {
      {line("s", "start", "2026-03-05T09:15:00Z"), true},
      {line("s", "end", "2026-03-05 10:15:00+01:00"), true},
      {R"({"tool":"codex","sessionId":"s","cwd":"/p","kind":"activity","timestamp":"2026-03-05T09:15:00.5Z","project":null,"transcriptPath":"/t","x":1})", true},
      {line("s", "start", "2026-03-05T09:15:00Z", "gemini"), false},
      {line("s", "begin", "2026-03-05T09:15:00Z"), false},
      {line("s", "start", "yesterday"), false},
      {R"({"tool":"codex","sessionId":"s","kind":"end","timestamp":"2026-03-05T09:15:00Z"})", false},
      {R"({"tool":"codex","tool":"codex","sessionId":"s","cwd":"/p","kind":"end","timestamp":"2026-03-05T09:15:00Z"})", false},
      {R"({"tool":"codex","sessionId":"s","cwd":"/p","kind":"end","timestamp":"2026-03-05T09:15:00Z","project":3})", false},
      {"[1]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tavo_agents::parse_event_line(c.text).has_value(), c.readable) << c.text;
  auto event = tavo_agents::parse_event_line(line("s", "end", "2026-03-05 10:15:00+01:00"));
  ASSERT_TRUE(event);
  EXPECT_EQ(event->timestamp, *tavo_core::Instant::from_civil(2026, 3, 5, 9, 15, 0));
}

TEST_F(Tailing, CompleteLinesOnlyAndEachOnce) {
  append("claude-a.jsonl", line("a", "start", "2026-03-05T09:00:00Z") + "\r\n\n   \n" +
                               line("a", "start", "2026-03-05T09:00:01Z", "gemini") + "\n" +
                               line("a", "activity", "2026-03-05T09:00:02Z"));
  EXPECT_EQ(read_sessions(), std::vector<std::string>{"a:0"});
  const auto first_offset = watcher_.offsets["claude-a.jsonl"];
  EXPECT_EQ(offsets_text(), "{\"claude-a.jsonl\":" + std::to_string(first_offset) + "}");
  EXPECT_EQ(read_sessions(), std::vector<std::string>{});
  append("claude-a.jsonl", "\n");
  EXPECT_EQ(read_sessions(), std::vector<std::string>{"a:1"});
}

TEST_F(Tailing, EventsAreOrderedByTimeButNeverBeforeALineAboveThem) {
  append("a.jsonl", line("a1", "start", "2026-03-05T09:00:10Z") + "\n" + line("a2", "activity", "2026-03-05T09:00:00Z") + "\n");
  append("b.jsonl", line("b1", "start", "2026-03-05T09:00:05Z") + "\n" + line("b2", "end", "2026-03-05T09:00:10Z") + "\n");
  EXPECT_EQ(read_sessions(), (std::vector<std::string>{"b1:0", "a1:0", "a2:1", "b2:2"}));
}

TEST_F(Tailing, TruncatedReplacedAndRewrittenFilesAreReadFromTheirStart) {
  append("a.jsonl", line("one", "start", "2026-03-05T09:00:00Z") + "\n" + line("two", "activity", "2026-03-05T09:00:01Z") + "\n");
  ASSERT_EQ(read_sessions().size(), 2u);

  // Truncated below the offset.
  ASSERT_FALSE(tavo_core::file_io::write_file(file("a.jsonl"), line("three", "start", "2026-03-05T09:00:02Z") + "\n"));
  EXPECT_EQ(read_sessions(), std::vector<std::string>{"three:0"});

  // Replaced by a longer file: another inode, with a line feed where the old offset points.
  std::string longer;
  for (const char* id : {"r0001", "r0002", "r0003"}) longer += line(id, "start", "2026-03-05T09:00:03Z") + "\n";
  ASSERT_FALSE(tavo_core::file_io::write_file(file("new.tmp"), longer));
  fs::rename(file("new.tmp"), file("a.jsonl"));
  EXPECT_EQ(read_sessions(), (std::vector<std::string>{"r0001:0", "r0002:0", "r0003:0"}));

  // Rewritten in place with other, longer lines: the byte before the offset is no line feed.
  std::string rewritten = line("w1", "activity", "2026-03-05T09:00:04Z") + "   ";
  rewritten += "\n" + line("w2", "activity", "2026-03-05T09:00:04Z") + "\n" + longer;
  ASSERT_FALSE(tavo_core::file_io::write_file(file("a.jsonl"), rewritten));
  EXPECT_EQ(read_sessions(), (std::vector<std::string>{"w1:1", "w2:1", "r0001:0", "r0002:0", "r0003:0"}));
}

TEST_F(Tailing, OffsetsOfDeletedFilesAreForgottenAndBadOffsetFilesIgnored) {
  append("a.jsonl", line("a", "start", "2026-03-05T09:00:00Z") + "\n");
  append("b.jsonl", line("b", "start", "2026-03-05T09:00:00Z") + "\n");
  ASSERT_EQ(read_sessions().size(), 2u);
  fs::remove(file("a.jsonl"));
  EXPECT_TRUE(read_sessions().empty());
  EXPECT_EQ(offsets_text().find("a.jsonl"), std::string::npos);
  append("a.jsonl", line("again", "start", "2026-03-05T09:00:00Z") + "\n");
  EXPECT_EQ(read_sessions(), std::vector<std::string>{"again:0"});

  for (const char* text : {R"({"a.jsonl":-1,"b.jsonl":5})", R"({"a.jsonl":"5"})", "[]", "{"}) {
    ASSERT_FALSE(tavo_core::file_io::write_file(file(".offsets.json"), text));
    EXPECT_TRUE(tavo_agents::watcher::load_offsets(file(".offsets.json")).empty()) << text;
  }
  ASSERT_FALSE(tavo_core::file_io::write_file(file(".offsets.json"), R"({"a.jsonl":7})"));
  EXPECT_EQ(tavo_agents::watcher::load_offsets(file(".offsets.json")), (tavo_agents::watcher::Offsets{{"a.jsonl", 7}}));
}

TEST_F(Tailing, OnlyRegularJsonlFilesAreEventFiles) {
  fs::create_directories(file("_live"));
  fs::create_directories(file("folder.jsonl"));
  append(".jsonl", line("hidden", "start", "2026-03-05T09:00:00Z") + "\n");
  append("x.JSONL", line("upper", "start", "2026-03-05T09:00:00Z") + "\n");
  append("ok.jsonl", line("ok", "start", "2026-03-05T09:00:00Z") + "\n");
  EXPECT_EQ(read_sessions(), std::vector<std::string>{"ok:0"});
  EventWatcher missing(dir_.path() / "none", dir_.path() / "none" / ".offsets.json");
  EXPECT_TRUE(missing.read_new_events().empty());
  EXPECT_FALSE(fs::exists(dir_.path() / "none"));
}

}  // namespace
