#include "tavo_app/json/json_file.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "test_support.hpp"

namespace files = tavo_app::files;
using Json = nlohmann::ordered_json;
using tavo_app::testing::read_file;
using tavo_app::testing::TempDir;
using tavo_app::testing::write_file;
namespace fs = std::filesystem;

TEST(JsonFileText, PrettyLayoutWithoutFinalLineBreak) {
  Json doc = Json::object();
  doc["b"] = nullptr;
  doc["a"] = {{"x", 1}, {"y", Json::array({1, -2})}};
  doc["empty"] = Json::array();
  doc["none"] = Json::object();
  doc["nested"] = Json::array({Json::object(), Json::array({true})});
  auto text = files::json_file_text(doc);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            "{\n"
            "  \"b\": null,\n"
            "  \"a\": {\n"
            "    \"x\": 1,\n"
            "    \"y\": [\n"
            "      1,\n"
            "      -2\n"
            "    ]\n"
            "  },\n"
            "  \"empty\": [],\n"
            "  \"none\": {},\n"
            "  \"nested\": [\n"
            "    {},\n"
            "    [\n"
            "      true\n"
            "    ]\n"
            "  ]\n"
            "}");
}

TEST(JsonFileText, NumbersAndStrings) {
  struct Case {
    Json value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {4.0, "4.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {2.5e-8, "2.5e-08"},
      {1e300, "1e+300"},
      {123456789.125, "123456789.125"},
      {1.2345678901234568e20, "123456789012345680000.0"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::int64_t{-9223372036854775807 - 1}, "-9223372036854775808"},
      {std::uint64_t{18446744073709551615u}, "18446744073709551615"},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {"Zürich – 東京 🎉", "\"Zürich – 東京 🎉\""},
  };
  for (const auto& c : cases) {
    auto text = files::json_file_text(c.value);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.text);
  }
  for (double d : {0.1, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, 100.0, 1e21}) {
    auto text = files::json_file_text(d);
    EXPECT_EQ(std::strtod(text->c_str(), nullptr), d) << *text;
  }
  EXPECT_FALSE(files::json_file_text(Json("\xff")).has_value());
}

TEST(ReadTextFile, TellsTextFromUnreadableAndNotUtf8) {
  TempDir tmp;
  write_file(tmp.path() / "ok.json", "{\"a\": \"é\"}");
  write_file(tmp.path() / "latin1.json", "{\"a\": \"\xe9\"}");
  EXPECT_EQ(files::read_text_file(tmp.path() / "ok.json").kind, files::FileText::Kind::text);
  EXPECT_EQ(files::read_text_file(tmp.path() / "ok.json").bytes, "{\"a\": \"é\"}");
  EXPECT_EQ(files::read_text_file(tmp.path() / "latin1.json").kind, files::FileText::Kind::not_utf8);
  EXPECT_EQ(files::read_text_file(tmp.path() / "missing.json").kind, files::FileText::Kind::absent);
  EXPECT_EQ(files::read_text_file(tmp.path() / "missing" / "x.json").kind, files::FileText::Kind::absent);
  EXPECT_EQ(files::read_text_file(tmp.path()).kind, files::FileText::Kind::absent);
  tavo_app::testing::bind_socket(tmp.path() / "socket.json");
  auto socket = files::read_text_file(tmp.path() / "socket.json");
  EXPECT_EQ(socket.kind, files::FileText::Kind::unreadable);
  EXPECT_TRUE(socket.error);
}

TEST(MoveAside, RenamesBesideWithTimeStampAndNeverOverwrites) {
  TempDir tmp;
  const auto file = tmp.path() / "settings.json";
  const auto now = *tavo_core::Instant::from_civil(2026, 12, 15, 18, 38, 11, 5);
  write_file(file, "first");
  auto first = files::move_aside_unreadable(file, now);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, tmp.path() / "settings.json.unreadable-20261215T183811Z");
  write_file(file, "second");
  auto second = files::move_aside_unreadable(file, now);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, tmp.path() / "settings.json.unreadable-20261215T183811Z-2");
  EXPECT_EQ(read_file(*first), "first");
  EXPECT_EQ(read_file(*second), "second");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(files::move_aside_unreadable(file, now).has_value());
}
