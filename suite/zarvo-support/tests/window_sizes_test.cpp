#include "zarvo_support/window_sizes.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <limits>
#include <string>

#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace {

namespace ws = zarvo_support::window_sizes;
using ws::Size;
using ws::StoreError;
using ws::WindowSizes;

TEST(WindowSizeStore, AMissingFileIsAnEmptyStoreAndWhatIsNoStoreFails) {
  tavo_testing::TempDir dir;
  const auto file = dir.path() / "window-sizes.json";
  auto missing = ws::read_json_store_or_default(file);
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());

  struct Case {
    const char* name;
    std::string text;
    StoreError::Kind kind;
  };
  const Case cases[] = {
      {"an empty file", "", StoreError::Kind::unexpected_end},
      {"an array", "[]", StoreError::Kind::invalid_data},
      {"cut inside a size", R"({"main":{"width":1)", StoreError::Kind::unexpected_end},
      {"no height", R"({"main":{"width":1}})", StoreError::Kind::invalid_data},
      {"width twice", R"({"main":{"width":1,"width":2,"height":3}})", StoreError::Kind::invalid_data},
      {"a text as width", R"({"main":{"width":"wide","height":3}})", StoreError::Kind::invalid_data},
      {"a size that is no object", R"({"main":5})", StoreError::Kind::invalid_data},
      {"something after the object", R"({} x)", StoreError::Kind::invalid_data},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(tavo_core::file_io::write_file(file, c.text)) << c.name;
    auto read = ws::read_json_store_or_default(file);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().kind, c.kind) << c.name << ": " << read.error().message;
    EXPECT_FALSE(read.error().message.empty()) << c.name;
  }
}

TEST(WindowSizeStore, ReadingTakesWhatTheFormatAllows) {
  const auto read = ws::decode_store(
      " {\n\t\"main\" : {\"height\": 760.5, \"extra\": [1, {\"a\": 2}], \"width\": 1180},\r\n"
      " \"main\": {\"width\": 900, \"height\": 600}, \"panel\": {\"width\": 0, \"height\": 0}} \n");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, (WindowSizes{{"main", Size{900, 600}}, {"panel", Size{0, 0}}})) << "the later label wins";
}

TEST(WindowSizeStore, WritesLabelsInByteOrderWithoutSpaces) {
  tavo_testing::TempDir dir;
  const auto file = dir.path() / "not" / "yet" / "window-sizes.json";
  ASSERT_TRUE(ws::write_json_store(file, {}));
  EXPECT_EQ(*tavo_core::file_io::read_file(file), "{}");
  ASSERT_TRUE(ws::write_json_store(file, {{"beta", Size{1280, 720}}, {"alpha", Size{1180, 760.5}}}));
  EXPECT_EQ(*tavo_core::file_io::read_file(file),
            R"({"alpha":{"width":1180.0,"height":760.5},"beta":{"width":1280.0,"height":720.0}})");
  EXPECT_EQ(ws::read_json_store_or_default(file).value(),
            (WindowSizes{{"alpha", Size{1180, 760.5}}, {"beta", Size{1280, 720}}}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1)
      << "no temporary is left";
}

int busy_rename(const char*, const char*) {
  errno = EBUSY;
  return -1;
}

TEST(WindowSizeStore, AFailedWriteKeepsTheOldFile) {
  tavo_testing::TempDir dir;
  const auto file = dir.path() / "window-sizes.json";
  ASSERT_TRUE(ws::write_json_store(file, {{"main", Size{1, 2}}}));
  const auto previous = tavo_core::file_io::set_writer_calls({&busy_rename, &::fsync});
  const auto refused = ws::write_json_store(file, {{"main", Size{3, 4}}});
  tavo_core::file_io::set_writer_calls(previous);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, StoreError::Kind::io);
  EXPECT_EQ(refused.error().code.value(), EBUSY);
  EXPECT_EQ(ws::read_json_store_or_default(file).value(), (WindowSizes{{"main", Size{1, 2}}}));

  ASSERT_FALSE(tavo_core::file_io::write_file(dir.path() / "plain", "a file"));
  const auto no_folder = ws::write_json_store(dir.path() / "plain" / "window-sizes.json", {});
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().kind, StoreError::Kind::io);
}

TEST(WindowSizeStore, RecordingKeepsSizesWithinTwoUnits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    WindowSizes before;
    double width;
    double height;
    bool changed;
    WindowSizes after;
  };
  const WindowSizes stored{{"main", Size{1201.5, 799}}};
  const Case cases[] = {
      {"within 2 of the stored size", stored, 1200, 800, false, stored},
      {"3 wider", {{"main", Size{1200, 800}}}, 1203, 800, true, {{"main", Size{1203, 800}}}},
      {"exactly 2 off on both", {{"main", Size{1200, 800}}}, 1202, 798, false, {{"main", Size{1200, 800}}}},
      {"zero width, new label", {}, 0, 800, false, {}},
      {"NaN", {}, nan, 800, false, {}},
      {"infinite", stored, 1200, inf, false, stored},
      {"negative", {}, -5, 800, false, {}},
      {"a stored 0 by 0 is replaced by a near size", {{"main", Size{0, 0}}}, 1, 1, true, {{"main", Size{1, 1}}}},
      {"a new label", stored, 640, 480, true, {{"main", Size{1201.5, 799}}, {"mini", Size{640, 480}}}},
  };
  for (const auto& c : cases) {
    WindowSizes sizes = c.before;
    const std::string label = std::string(c.name) == "a new label" ? "mini" : "main";
    EXPECT_EQ(ws::record_window_size(sizes, label, c.width, c.height), c.changed) << c.name;
    EXPECT_EQ(sizes, c.after) << c.name;
  }
}

}  // namespace
