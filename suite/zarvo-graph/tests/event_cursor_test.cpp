#include "zarvo_graph/event_consumer/event_cursor.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "tavo_core/file_io.hpp"
#include "test_support.hpp"

namespace zarvo_graph::event_consumer {
namespace {

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(EventCursor, FileNamesKeepOnlySafeCharacters) {
  const std::filesystem::path folder = "/c/cursors";
  EXPECT_EQ(EventCursor("tavo", folder).path(), folder / "zarvo.lastSeenSeq.tavo");
  EXPECT_EQ(EventCursor("a/b c", folder).path(), folder / "zarvo.lastSeenSeq.a_b_c");
  EXPECT_EQ(EventCursor("ü", folder).path(), folder / "zarvo.lastSeenSeq._");
  EXPECT_EQ(EventCursor("x-1.2_y", folder).path(), folder / "zarvo.lastSeenSeq.x-1.2_y");
  EXPECT_EQ(EventCursor("a/b c", folder).consumer(), "a/b c");
}

TEST(EventCursor, LoadsLenientlyAsZero) {
  testing::TempDir dir;
  const EventCursor cursor("tavo", dir.path());
  EXPECT_EQ(cursor.load(), 0);
  struct Case {
    std::string text;
    std::int64_t read;
  };
  const Case cases[] = {
      {"42", 42},   {"  42\n", 42}, {"+42", 42}, {"-3", -3}, {"", 0},         {"-", 0},
      {"+", 0},     {"4 2", 0},     {"0x10", 0}, {"1e3", 0}, {"+-3", 0},      {"--3", 0},
      {"9223372036854775807", INT64_MAX},        {"9223372036854775808", 0},  {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775809", 0},               {"\xff", 0},                 {"\t7\r\n", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_FALSE(tavo_core::file_io::write_file(cursor.path(), c.text));
    EXPECT_EQ(cursor.load(), c.read);
  }
}

TEST(EventCursor, StoresTheBareNumberAndLeavesNoTemporary) {
  testing::TempDir dir;
  const auto folder = dir.path() / "cursors";
  const EventCursor cursor("tavo", folder);
  ASSERT_TRUE(cursor.store(0));
  EXPECT_EQ(*tavo_core::file_io::read_file(cursor.path()), "0");
  ASSERT_TRUE(cursor.store(-1));
  EXPECT_EQ(*tavo_core::file_io::read_file(cursor.path()), "-1");
  ASSERT_TRUE(cursor.store(INT64_MAX));
  EXPECT_EQ(EventCursor("tavo", folder).load(), INT64_MAX);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"zarvo.lastSeenSeq.tavo"});
}

int failing_rename(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

TEST(EventCursor, AFailedMoveKeepsTheOldCursorWhole) {
  testing::TempDir dir;
  const EventCursor cursor("tavo", dir.path());
  ASSERT_TRUE(cursor.store(41));
  const auto previous = tavo_core::file_io::set_writer_calls({failing_rename, ::fsync});
  const auto stored = cursor.store(42);
  tavo_core::file_io::set_writer_calls(previous);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().kind(), GraphError::Kind::Io);
  EXPECT_TRUE(stored.error().message().starts_with("I/O error: ")) << stored.error().message();
  EXPECT_EQ(cursor.load(), 41);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"zarvo.lastSeenSeq.tavo"});
}

TEST(EventCursor, AFolderThatCannotBeMadeIsAnIoError) {
  testing::TempDir dir;
  ASSERT_FALSE(tavo_core::file_io::write_file(dir.path() / "file", "x"));
  const EventCursor cursor("tavo", dir.path() / "file" / "cursors");
  const auto stored = cursor.store(1);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().kind(), GraphError::Kind::Io);
}

TEST(EventCursor, HoldersShareOneGate) {
  const EventCursor cursor("tavo", "/c");
  const EventCursor copy = cursor;
  EXPECT_EQ(copy.drain_gate(), cursor.drain_gate());
  EXPECT_FALSE(cursor.drain_gate()->drain_requested.load());
  EXPECT_NE(EventCursor("tavo", "/c").drain_gate(), cursor.drain_gate());
}

}  // namespace
}  // namespace zarvo_graph::event_consumer
