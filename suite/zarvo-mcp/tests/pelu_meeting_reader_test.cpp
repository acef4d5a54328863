#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "pelu_meeting_reader/meeting_rows.hpp"
#include "pelu_meeting_reader/reader.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace {

namespace fs = std::filesystem;
namespace sqlite = zarvo_graph::sqlite;
namespace pelu = zarvo_mcp::pelu_meeting_reader;
using std::chrono::system_clock;

// One row of a SELECT of literal values.
sqlite::Statement literal_row(sqlite::Connection& connection, const std::string& select) {
  auto statement = connection.prepare(select);
  EXPECT_TRUE(statement) << select;
  auto stepped = statement->step();
  EXPECT_TRUE(stepped && *stepped) << select;
  return std::move(*statement);
}

TEST(PeluMeetingRows, MeetingRowsKeepWhatTheyHoldAndDropWhatIsMissing) {
  auto connection = sqlite::Connection::open_memory();
  ASSERT_TRUE(connection);
  struct Case {
    std::string select;
    nlohmann::json properties;
  };
  const std::string columns = "1 AS id, 'Weekly' AS title, '2026-01-02T10:00:00+01:00' AS started_at";
  const Case cases[] = {
      {"SELECT " + columns + ", NULL AS attendees, '' AS uuid, NULL AS ended_at, NULL AS duration_seconds",
       {{"title", "Weekly"}, {"startedAt", "2026-01-02T10:00:00+01:00"}, {"attendees", nlohmann::json::array()}}},
      {"SELECT " + columns + R"(, '{"a": 1}' AS attendees, 'u1' AS uuid, '2026-01-02 11:00' AS ended_at, 3600 AS duration_seconds)",
       {{"title", "Weekly"},
        {"startedAt", "2026-01-02T10:00:00+01:00"},
        {"attendees", nlohmann::json::array()},
        {"uuid", "u1"},
        {"endedAt", "2026-01-02 11:00"},
        {"durationSeconds", 3600}}},
      {"SELECT " + columns + R"(, '["Ann", 3]' AS attendees, NULL AS uuid, NULL AS ended_at, NULL AS duration_seconds)",
       {{"title", "Weekly"}, {"startedAt", "2026-01-02T10:00:00+01:00"}, {"attendees", nlohmann::json::array()}}},
      {R"(SELECT 7 AS ID, NULL AS Title, NULL AS STARTED_AT, '["Ann", "Bo"]  ' AS attendees, NULL AS uuid, NULL AS ended_at, NULL AS duration_seconds)",
       {{"title", ""}, {"startedAt", ""}, {"attendees", {"Ann", "Bo"}}}},
      {R"(SELECT 1 AS id, NULL AS title, NULL AS started_at, '["Ann"] x' AS attendees, NULL AS uuid, NULL AS ended_at, NULL AS duration_seconds)",
       {{"title", ""}, {"startedAt", ""}, {"attendees", nlohmann::json::array()}}},
  };
  for (const auto& c : cases) {
    auto row = literal_row(*connection, c.select);
    auto meeting = pelu::meeting_from_row(row);
    ASSERT_TRUE(meeting) << c.select << ": " << meeting.error().message;
    EXPECT_EQ(meeting->second, c.properties) << c.select;
  }
}

TEST(PeluMeetingRows, AWrongStorageClassFailsTheRow) {
  auto connection = sqlite::Connection::open_memory();
  ASSERT_TRUE(connection);
  const std::string meeting_rest = ", NULL AS attendees, NULL AS uuid, NULL AS ended_at, NULL AS duration_seconds";
  const std::string meetings[] = {
      "SELECT NULL AS id, 't' AS title, 's' AS started_at" + meeting_rest,
      "SELECT 1 AS id, 5 AS title, 's' AS started_at" + meeting_rest,
      "SELECT 1 AS id, 't' AS title, 's' AS started_at, NULL AS attendees, NULL AS uuid, NULL AS ended_at, '60' AS duration_seconds",
      "SELECT 1 AS id, CAST(x'ff' AS TEXT) AS title, 's' AS started_at" + meeting_rest,
      "SELECT 1 AS id, 's' AS started_at" + meeting_rest,
  };
  for (const auto& select : meetings) {
    auto row = literal_row(*connection, select);
    EXPECT_FALSE(pelu::meeting_from_row(row)) << select;
  }
  auto segment = literal_row(*connection, "SELECT 'A' AS speaker_label, NULL AS start_ms, 5 AS end_ms, 'x' AS text");
  EXPECT_FALSE(pelu::transcript_segment_from_row(segment));
  auto item = literal_row(*connection, "SELECT 'todo' AS kind, 'x' AS text, 1.5 AS done, NULL AS assignee");
  EXPECT_FALSE(pelu::action_item_from_row(item));
}

TEST(PeluMeetingRows, SegmentsAndActionItems) {
  auto connection = sqlite::Connection::open_memory();
  ASSERT_TRUE(connection);
  auto segment = literal_row(*connection, "SELECT NULL AS speaker_label, 0 AS start_ms, 1500 AS end_ms, NULL AS text");
  EXPECT_EQ(*pelu::transcript_segment_from_row(segment),
            (nlohmann::json{{"speaker", ""}, {"startMs", 0}, {"endMs", 1500}, {"text", ""}}));
  struct Case {
    std::string done;
    std::string assignee;
    nlohmann::json item;
  };
  const Case cases[] = {
      {"2", "'Ann'", {{"kind", "todo"}, {"text", "Send"}, {"done", true}, {"assignee", "Ann"}}},
      {"NULL", "NULL", {{"kind", "todo"}, {"text", "Send"}, {"done", false}}},
      {"0", "''", {{"kind", "todo"}, {"text", "Send"}, {"done", false}, {"assignee", ""}}},
  };
  for (const auto& c : cases) {
    auto row = literal_row(*connection, "SELECT 'todo' AS kind, 'Send' AS text, " + c.done + " AS done, " + c.assignee +
                                            " AS assignee");
    EXPECT_EQ(*pelu::action_item_from_row(row), c.item) << c.done;
  }
}

// A meetings database as the meetings application keeps it: four tables in WAL mode.
class PeluDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    auto connection = sqlite::Connection::open(database());
    ASSERT_TRUE(connection);
    const auto schema = tavo_core::file_io::read_file(fs::path(TAVO_TEST_DATA_DIR) / "pelu_schema.sql");
    ASSERT_TRUE(schema);
    ASSERT_TRUE(connection->exec("PRAGMA journal_mode = WAL;"));
    ASSERT_TRUE(connection->exec(*schema));
    ASSERT_TRUE(connection->exec(R"(
      INSERT INTO meetings VALUES
        (1, 'aaaa-1', 'Kick-off', '2026-01-05T09:00:00Z', '2026-01-05T10:00:00Z', 3600, '["Ann","Bo"]', 'meeting'),
        (2, 'bbbb-2', 'Dictation', '2026-02-01T09:00:00Z', NULL, NULL, NULL, 'memo'),
        (3, 'cccc-3', 'Review', '2026-01-20T09:00:00Z', NULL, NULL, 'not json', 'meeting');
      INSERT INTO transcript_segments (meeting_id, speaker_label, start_ms, end_ms, text) VALUES
        (1, 'Ann', 5000, 9000, 'second'), (1, 'Bo', 0, 4000, 'first'), (3, 'Cy', 0, 100, 'only');
      INSERT INTO summaries (meeting_id, markdown, model, generated_at) VALUES
        (1, '# old', 'm1', '2026-01-05T10:05:00Z'), (1, '# new', 'm2', '2026-01-05T11:00:00Z');
      INSERT INTO action_items (meeting_id, kind, text, assignee, done) VALUES (1, 'todo', 'Send notes', 'Ann', 1);
    )"));
  }

  fs::path database() const { return dir_.path() / "pelu.sqlite"; }
  nlohmann::json read(const std::optional<std::string>& uuid, system_clock::time_point now = system_clock::now()) const {
    return nlohmann::json::parse(pelu::read_meeting_at(database(), uuid, now));
  }
  void set_marker_time(system_clock::time_point when) const {
    const fs::path marker = database().native() + ".migrating";
    ASSERT_FALSE(tavo_core::file_io::write_file(marker, ""));
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    const timespec times[2] = {{since / 1000000000, since % 1000000000}, {since / 1000000000, since % 1000000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, marker.c_str(), times, 0), 0);
  }

  tavo_testing::TempDir dir_;
};

TEST_F(PeluDatabase, TheNewestMeetingWithItsTranscriptSummaryAndItems) {
  const auto record = read(std::nullopt);
  EXPECT_EQ(record["title"], "Review");
  EXPECT_EQ(record["attendees"], nlohmann::json::array());
  EXPECT_FALSE(record.contains("summary"));
  EXPECT_EQ(record["actionItems"], nlohmann::json::array());
  EXPECT_EQ(record["transcriptSegments"].size(), 1u);

  const auto kickoff = read("aaaa-1");
  EXPECT_EQ(kickoff, (nlohmann::json{
                         {"title", "Kick-off"},
                         {"startedAt", "2026-01-05T09:00:00Z"},
                         {"endedAt", "2026-01-05T10:00:00Z"},
                         {"durationSeconds", 3600},
                         {"attendees", {"Ann", "Bo"}},
                         {"uuid", "aaaa-1"},
                         {"transcriptSegments",
                          {{{"speaker", "Bo"}, {"startMs", 0}, {"endMs", 4000}, {"text", "first"}},
                           {{"speaker", "Ann"}, {"startMs", 5000}, {"endMs", 9000}, {"text", "second"}}}},
                         {"summary", {{"markdown", "# new"}, {"model", "m2"}, {"generatedAt", "2026-01-05T11:00:00Z"}}},
                         {"actionItems", {{{"kind", "todo"}, {"text", "Send notes"}, {"assignee", "Ann"}, {"done", true}}}},
                     }));
  EXPECT_EQ(read("zarvo:pelu/meeting/aaaa-1"), kickoff);
  EXPECT_EQ(read("bbbb-2")["title"], "Dictation");
  EXPECT_EQ(read("zarvo:pelu/meeting/")["error"], "no meeting with uuid ");
  EXPECT_EQ(read("nope")["error"], "no meeting with uuid nope");
  // Keys in byte order, two blanks per level.
  EXPECT_EQ(pelu::read_meeting_at(database(), std::string("aaaa-1"), system_clock::now()).substr(0, 33),
            "{\n  \"actionItems\": [\n    {\n      ");
}

TEST_F(PeluDatabase, AFreshMigrationMarkerHoldsTheReadBack) {
  const auto now = system_clock::now();
  using std::chrono::milliseconds;
  struct Case {
    milliseconds age;
    bool blocks;
  };
  const Case cases[] = {{milliseconds(29900), true}, {milliseconds(30000), false}, {milliseconds(30500), false},
                        {milliseconds(-60000), true}};
  for (const auto& c : cases) {
    set_marker_time(now - c.age);
    const auto record = read("aaaa-1", now);
    if (c.blocks) EXPECT_EQ(record["error"], "pelu database is migrating right now — retry in a few seconds") << c.age.count();
    else EXPECT_EQ(record["title"], "Kick-off") << c.age.count();
  }
}

TEST_F(PeluDatabase, DatabaseFailuresBecomeTheErrorObject) {
  const fs::path missing = dir_.path() / "none" / "pelu.sqlite";
  EXPECT_EQ(nlohmann::json::parse(pelu::read_meeting_at(missing, std::nullopt, system_clock::now()))["error"],
            "no pelu database at " + missing.string() + " — is pelu installed/has it run at least once?");
  EXPECT_FALSE(fs::exists(missing.parent_path()));

  auto connection = sqlite::Connection::open(database());
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->exec("INSERT INTO transcript_segments (meeting_id, start_ms, end_ms) VALUES (1, NULL, 3)"));
  const auto failed = read("aaaa-1");
  ASSERT_TRUE(failed.contains("error"));
  EXPECT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed["error"].get<std::string>().rfind("Error: ", 0), 0u);

  ASSERT_TRUE(connection->exec("DROP TABLE action_items"));
  EXPECT_NE(read("cccc-3")["error"].get<std::string>().find("no such table: action_items"), std::string::npos);
}

TEST(PeluDatabasePath, TheMeetingsFolderFromTheEnvironment) {
  {
    tavo_testing::ScopedEnv folder("PELU_DATA_DIR", "");
    EXPECT_EQ(pelu::meetings_db_path(), fs::path("pelu.sqlite"));
  }
  {
    tavo_testing::ScopedEnv folder("PELU_DATA_DIR", "/srv/pelu data");
    EXPECT_EQ(pelu::meetings_db_path(), fs::path("/srv/pelu data/pelu.sqlite"));
  }
  tavo_testing::ScopedEnv folder("PELU_DATA_DIR", std::nullopt);
  {
    tavo_testing::ScopedEnv data("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(pelu::meetings_db_path(), fs::path("/data/home/pelu/pelu.sqlite"));
  }
  tavo_testing::ScopedEnv data("XDG_DATA_HOME", "relative");
  tavo_testing::ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(pelu::meetings_db_path(), fs::path("/home/u/.local/share/pelu/pelu.sqlite"));
}

}  // namespace
