#include "tavo_agents/status_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using tavo_agents::AgentTool;
using tavo_agents::AISessionLiveStatus;
using tavo_agents::StatusFileError;
using tavo_core::Instant;
using tavo_testing::TempDir;

Instant at(unsigned h, unsigned m, unsigned s, std::uint32_t nanos = 0) {
  return *Instant::from_civil(2026, 3, 2, h, m, s, nanos);
}

AISessionLiveStatus live_record(std::string session = "session-1") {
  AISessionLiveStatus status;
  status.active_minutes = 12;
  status.entry_id = "entry-1";
  status.project = "Website";
  status.session_id = std::move(session);
  status.started_at = at(9, 14, 5);
  status.updated_at = at(9, 31, 40);
  return status;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_text(const fs::path& path) {
  auto text = tavo_core::file_io::read_file(path);
  return text ? *text : std::string("<unreadable>");
}

// The renames of the writer, recorded; failing ones leave everything in place.
std::vector<std::string> g_renamed_from;
bool g_renames_fail = false;
int recording_rename(const char* from, const char* to) {
  g_renamed_from.emplace_back(from);
  if (g_renames_fail) {
    errno = EBUSY;
    return -1;
  }
  return std::rename(from, to);
}

class RecordedRenames {
 public:
  explicit RecordedRenames(bool fail) {
    g_renamed_from.clear();
    g_renames_fail = fail;
    previous_ = tavo_core::file_io::set_writer_calls({recording_rename, nullptr});
    tavo_core::file_io::set_writer_calls({recording_rename, previous_.fsync});
  }
  ~RecordedRenames() { tavo_core::file_io::set_writer_calls(previous_); }
  RecordedRenames(const RecordedRenames&) = delete;
  RecordedRenames& operator=(const RecordedRenames&) = delete;

 private:
  tavo_core::file_io::WriterCalls previous_{};
};

TEST(StatusFileWrite, WritesThroughARandomTemporaryAndLeavesNone) {
  TempDir dir;
  RecordedRenames renames(false);
  ASSERT_TRUE(tavo_agents::write_status_file(dir.path(), live_record("abc")));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"abc.json"});
  ASSERT_EQ(g_renamed_from.size(), 1u);
  const std::string temporary = fs::path(g_renamed_from[0]).filename().string();
  EXPECT_TRUE(std::regex_match(temporary, std::regex(R"(\.abc\.json\.[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}\.tmp)")))
      << temporary;
  EXPECT_EQ(read_text(dir.path() / "abc.json"),
            R"({"activeMinutes":12,"entryId":"entry-1","project":"Website","sessionId":"abc",)"
            R"("startedAt":"2026-03-02T09:14:05Z","updatedAt":"2026-03-02T09:31:40Z"})");
}

TEST(StatusFileWrite, EachWriteUsesANewTemporaryName) {
  TempDir dir;
  RecordedRenames renames(false);
  ASSERT_TRUE(tavo_agents::write_status_file(dir.path(), live_record("abc")));
  ASSERT_TRUE(tavo_agents::write_status_file(dir.path(), live_record("abc")));
  ASSERT_EQ(g_renamed_from.size(), 2u);
  EXPECT_NE(g_renamed_from[0], g_renamed_from[1]);
}

TEST(StatusFileWrite, UnsafeSessionIdsTouchNothing) {
  const std::string ids[] = {"", ".", "..", "a/b", "a\\b", "c:x", "x:", std::string("a\0b", 3)};
  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    TempDir dir;
    const fs::path folder = dir.path() / "live";
    auto written = tavo_agents::write_status_file(folder, live_record(id));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, StatusFileError::Kind::UnsafeSessionId);
    EXPECT_EQ(written.error().session_id, id);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(tavo_agents::status_file_path(folder, id));
  }
  auto slash = tavo_agents::status_file_path("/f", "a/b");
  ASSERT_FALSE(slash);
  EXPECT_EQ(slash.error().text(), "unsafe session id for a file name: a/b");
}

TEST(StatusFileWrite, OrdinaryIdsAreAcceptedAndMissingFoldersMade) {
  for (const char* id : {"...", ".hidden", "a.b", "a b"}) {
    SCOPED_TRACE(id);
    TempDir dir;
    const fs::path folder = dir.path() / "deep" / "er";
    ASSERT_TRUE(tavo_agents::write_status_file(folder, live_record(id)));
    EXPECT_EQ(names_in(folder), std::vector<std::string>{std::string(id) + ".json"});
    EXPECT_EQ(*tavo_agents::status_file_path(folder, id), folder / (std::string(id) + ".json"));
  }
}

TEST(StatusFileJson, OptionalKeysAndFractions) {
  AISessionLiveStatus full = live_record();
  full.updated_at = at(9, 31, 40, 999'000'000);
  full.started_at = at(9, 14, 5, 500);
  full.last_activity_at = at(9, 31, 40, 250'000'000);
  full.shared_release_at = at(9, 31, 40);
  full.tool = AgentTool::codex;
  full.project = "";
  full.active_minutes = -3;
  EXPECT_EQ(tavo_agents::status_json(full),
            R"({"activeMinutes":-3,"entryId":"entry-1","lastActivityAt":"2026-03-02T09:31:40.250Z",)"
            R"("project":"","sessionId":"session-1","sharedReleaseAt":"2026-03-02T09:31:40Z",)"
            R"("startedAt":"2026-03-02T09:14:05Z","tool":"codex","updatedAt":"2026-03-02T09:31:40Z"})");

  struct Case {
    std::uint32_t nanos;
    const char* text;
  };
  const Case cases[] = {{250'000'000, "2026-03-02T09:31:40.250Z"},
                        {250'000, "2026-03-02T09:31:40.000250Z"},
                        {1, "2026-03-02T09:31:40.000000001Z"},
                        {0, "2026-03-02T09:31:40Z"}};
  for (const auto& c : cases) {
    AISessionLiveStatus status = live_record();
    status.last_activity_at = at(9, 31, 40, c.nanos);
    const std::string json = tavo_agents::status_json(status);
    EXPECT_NE(json.find(std::string("\"lastActivityAt\":\"") + c.text + "\""), std::string::npos) << json;
  }
}

TEST(StatusFileJson, TextsAreEscaped) {
  AISessionLiveStatus status = live_record();
  status.project = "Straße \"Süd\"\n\\";
  EXPECT_NE(tavo_agents::status_json(status).find(R"("project":"Straße \"Süd\"\n\\")"), std::string::npos);
  EXPECT_EQ(tavo_agents::parse_status_file(tavo_agents::status_json(status)), status);
}

TEST(StatusFileRead, ReadsWhatIsWrittenAndToleratesExtras) {
  AISessionLiveStatus full = live_record();
  full.last_activity_at = at(9, 31, 40, 1);
  full.shared_release_at = at(9, 30, 0, 250'000);
  full.tool = AgentTool::antigravity;
  EXPECT_EQ(tavo_agents::parse_status_file(tavo_agents::status_json(full)), full);
  EXPECT_EQ(tavo_agents::parse_status_file(tavo_agents::status_json(live_record())), live_record());

  const std::string base =
      R"("activeMinutes":12,"entryId":"entry-1","project":"Website","sessionId":"session-1",)"
      R"("updatedAt":"2026-03-02T09:31:40Z")";
  struct Case {
    const char* name;
    std::string text;
    bool readable;
  };
  const Case cases[] = {
      {"unknown keys", "{" + base + R"(,"startedAt":"2026-03-02T09:14:05Z","extra":[1,{}]})", true},
      {"null tool", "{" + base + R"(,"startedAt":"2026-03-02T09:14:05Z","tool":null})", true},
      {"white space around", " \n\t{" + base + R"(,"startedAt":"2026-03-02T09:14:05Z"}  )" + "\r\n", true},
      {"offset", "{" + base + R"(,"startedAt":"2026-03-02T10:14:05+01:00"})", true},
      {"unicode minus offset", "{" + base + R"(,"startedAt":"2026-03-02T08:14:05−01:00"})", true},
      {"lower t and z", "{" + base + R"(,"startedAt":"2026-03-02t09:14:05z"})", true},
      {"blank separator", "{" + base + R"(,"startedAt":"2026-03-02 09:14:05Z"})", true},
      {"digits past nine ignored", "{" + base + R"(,"startedAt":"2026-03-02T09:14:05.0000000009Z"})", true},
      {"no updatedAt", R"({"activeMinutes":12,"entryId":"e","project":"","sessionId":"s","startedAt":"2026-03-02T09:14:05Z"})", false},
      {"fraction minutes", R"({"activeMinutes":1.5,"entryId":"e","project":"","sessionId":"s","startedAt":"2026-03-02T09:14:05Z","updatedAt":"2026-03-02T09:14:05Z"})", false},
      {"exponent minutes", R"({"activeMinutes":1e2,"entryId":"e","project":"","sessionId":"s","startedAt":"2026-03-02T09:14:05Z","updatedAt":"2026-03-02T09:14:05Z"})", false},
      {"minutes past 64 bits", R"({"activeMinutes":9223372036854775808,"entryId":"e","project":"","sessionId":"s","startedAt":"2026-03-02T09:14:05Z","updatedAt":"2026-03-02T09:14:05Z"})", false},
      {"two entryId keys", "{" + base + R"(,"entryId":"x","startedAt":"2026-03-02T09:14:05Z"})", false},
      {"text after the object", "{" + base + R"(,"startedAt":"2026-03-02T09:14:05Z"}x)", false},
      {"unknown tool", "{" + base + R"(,"startedAt":"2026-03-02T09:14:05Z","tool":"gemini"})", false},
      {"project not text", R"({"activeMinutes":1,"entryId":"e","project":null,"sessionId":"s","startedAt":"2026-03-02T09:14:05Z","updatedAt":"2026-03-02T09:14:05Z"})", false},
      {"lenient form as startedAt", "{" + base + R"(,"startedAt":"2026-03-02 9:14:05 UTC"})", false},
      {"offset of 24 hours", "{" + base + R"(,"startedAt":"2026-03-02T09:14:05+24:00"})", false},
      {"no such day", "{" + base + R"(,"startedAt":"2026-02-30T09:14:05Z"})", false},
      {"hour 24", "{" + base + R"(,"startedAt":"2026-03-02T24:00:00Z"})", false},
      {"no offset", "{" + base + R"(,"startedAt":"2026-03-02T09:14:05"})", false},
      {"not an object", R"("text")", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto status = tavo_agents::parse_status_file(c.text);
    EXPECT_EQ(status.has_value(), c.readable);
    if (status) {
      EXPECT_EQ(status->started_at, at(9, 14, 5, status->started_at.nanos()));
    }
  }
}

TEST(StatusFileRead, OptionalTimesAreReadLeniently) {
  const std::string head =
      R"({"activeMinutes":1,"entryId":"e","project":"","sessionId":"s","startedAt":"2026-03-02T09:14:05Z",)"
      R"("updatedAt":"2026-03-02T09:14:05Z","lastActivityAt":")";
  struct Case {
    const char* text;
    std::optional<Instant> read;
  };
  const Case cases[] = {
      {"2026-03-02 9:14:05 UTC", at(9, 14, 5)},
      {"2026-03-02T10:14:05+0100", at(9, 14, 5)},
      {"2026-03-02T10:14:05 + 01 :: 00 ", at(9, 14, 5)},
      {" 2026 - 3 - 2T9 : 14 : 5.5utc", at(9, 14, 5, 500'000'000)},
      {"2026-03-02T09:14:05\u00a0Z\u3000", at(9, 14, 5)},
      {"+2026-03-02T09:14:05Z", at(9, 14, 5)},
      {"2026-03-02T10:14:05+24:00", std::nullopt},
      {"2026-03-02T10:14:05", std::nullopt},
      {"2026-03-02X10:14:05Z", std::nullopt},
      {"20266-03-02T10:14:05Z", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto status = tavo_agents::parse_status_file(head + c.text + "\"}");
    if (!c.read) {
      EXPECT_FALSE(status);
      continue;
    }
    ASSERT_TRUE(status);
    EXPECT_EQ(status->last_activity_at, c.read);
  }

  const std::string shared =
      R"({"activeMinutes":1,"entryId":"e","project":"","sessionId":"s","startedAt":"2026-03-02T09:14:05Z",)"
      R"("sharedReleaseAt":"2026-03-02T10:14:05+0100","updatedAt":")";
  auto status = tavo_agents::parse_status_file(shared + "2026-03-02T09:14:05Z\"}");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->shared_release_at, at(9, 14, 5));
  EXPECT_FALSE(tavo_agents::parse_status_file(shared + "2026-03-02T10:14:05+0100\"}"));
}

TEST(StatusFileRead, TheArrayFormOfNineValues) {
  const std::string nine =
      R"([12,"entry-1",null,"Website","session-1",null,"2026-03-02T09:14:05Z",null,"2026-03-02T09:31:40Z"])";
  EXPECT_EQ(tavo_agents::parse_status_file(nine), live_record());
  const std::string eight = R"([12,"entry-1",null,"Website","session-1",null,"2026-03-02T09:14:05Z",null])";
  EXPECT_FALSE(tavo_agents::parse_status_file(eight));
}

TEST(StatusFileWrite, RenamesThatKeepFailingLeaveTheOldFile) {
  TempDir dir;
  ASSERT_TRUE(tavo_agents::write_status_file(dir.path(), live_record("abc")));
  const std::string before = read_text(dir.path() / "abc.json");
  AISessionLiveStatus changed = live_record("abc");
  changed.active_minutes = 99;
  {
    RecordedRenames renames(true);
    auto written = tavo_agents::write_status_file(dir.path(), changed);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, StatusFileError::Kind::Io);
    EXPECT_EQ(written.error().io.value(), EBUSY);
    EXPECT_EQ(written.error().text(), written.error().io.message());
    EXPECT_EQ(g_renamed_from.size(), 6u);
    for (const auto& from : g_renamed_from) EXPECT_EQ(from, g_renamed_from.front());
  }
  EXPECT_EQ(read_text(dir.path() / "abc.json"), before);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"abc.json"});
}

TEST(StatusFileWrite, AFolderThatCannotBeMadeIsAnIoError) {
  TempDir dir;
  ASSERT_FALSE(tavo_core::file_io::write_file(dir.path() / "plain", "x"));
  auto written = tavo_agents::write_status_file(dir.path() / "plain" / "live", live_record());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, StatusFileError::Kind::Io);
}

TEST(StatusFileRemove, RemovesTheFileAndIgnoresEverythingElse) {
  TempDir dir;
  ASSERT_TRUE(tavo_agents::write_status_file(dir.path(), live_record("abc")));
  ASSERT_FALSE(tavo_core::file_io::write_file(dir.path() / "keep", "x"));
  tavo_agents::remove_status_file(dir.path(), "abc");
  tavo_agents::remove_status_file(dir.path(), "abc");
  tavo_agents::remove_status_file(dir.path(), "../keep");
  tavo_agents::remove_status_file(dir.path() / "missing", "abc");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"keep"});
}

}  // namespace
