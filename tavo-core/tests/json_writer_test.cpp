#include "tavo_core/json_writer.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace tavo_core::json_writer {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::string text_of(double number) {
  std::string out;
  append_double(out, number);
  return out;
}

TEST(JsonWriterNumbers, WritesTheShortestDigitsThatReadBack) {
  struct Case {
    double number;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "1.0"},
      {-0.0, "-0.0"},
      {0.25, "0.25"},
      {85.0, "85.0"},
      {0.1, "0.1"},
      {0.0001, "1e-04"},
      {123456789.125, "123456789.125"},
      {2.5e-8, "2.5e-08"},
      {1e300, "1e+300"},
      {1e20, "1e+20"},
      {1e21, "1e+21"},
      {1.2345678901234568e20, "123456789012345680000.0"},
      {-1.2345678901234568e20, "-123456789012345680000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(c.number), c.text) << c.text;
  for (double d : {0.1 + 0.2, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, 3.0e17 + 64, 123456789.125, 1e21,
                   1.2345678901234568e20, -2.5e-300, 0.0001}) {
    EXPECT_EQ(std::strtod(text_of(d).c_str(), nullptr), d) << text_of(d);
  }
}

TEST(JsonWriterStrings, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string text;
    bool escape_slashes;
    std::string written;
  };
  const Case cases[] = {
      {"a/b", true, R"("a\/b")"},
      {"a/b", false, R"("a/b")"},
      {std::string("l\nf\x01", 4), false, R"("l\nf\u0001")"},
      {"\"\\\b\f\r\t\x1f", false, R"("\"\\\b\f\r\t\u001f")"},
      {std::string("nul \0 inside", 12), false, R"("nul \u0000 inside")"},
      {"ü—\x7f 東京 😀", true, "\"ü—\x7f 東京 😀\""},
      {"a long run of plain text / with one slash", true, R"("a long run of plain text \/ with one slash")"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_string(out, c.text, c.escape_slashes);
    EXPECT_EQ(out, c.written) << c.text;
  }
}

// One U+FFFD for each run that starts a character and does not finish it, as the JSON
// library's replacing writer does.
TEST(JsonWriterStrings, ReplacesBytesThatAreNotUtf8) {
  const std::string texts[] = {
      "broken \xff\xfe, cut \xc3, overlong \xc0\xaf, surrogate \xed\xa0\x80, past the end \xf4\x90\x80\x80",
      "\xe2\x82", "\xe2\x82z", "\xf0\x9f\x98", "\xf0\x9f\x98\xc3\xa4", "\x80\x80", "ok \xc3\xa4 then \xcb",
      "\"\xe2\x28\xa1\" / \n",
  };
  for (const auto& text : texts) {
    std::string out;
    append_string(out, text);
    EXPECT_EQ(out, json(text).dump(-1, ' ', false, json::error_handler_t::replace)) << text;
  }
  std::string out;
  append_string(out, "\xcb");
  EXPECT_EQ(out, "\"\xEF\xBF\xBD\"");
}

TEST(JsonWriterValues, WritesBothLayouts) {
  const json object = {{"b", 1}, {"a", json::array()}};
  const Layout pretty{.pretty = true};
  EXPECT_EQ(to_text(object), R"({"a":[],"b":1})");
  EXPECT_EQ(to_text(object, pretty), "{\n  \"a\": [],\n  \"b\": 1\n}");
  EXPECT_EQ(to_text(json{{"x", {1}}}, pretty), "{\n  \"x\": [\n    1\n  ]\n}");
  EXPECT_EQ(to_text(json::array(), pretty), "[]");
  EXPECT_EQ(to_text(json::object(), pretty), "{}");
  EXPECT_EQ(to_text(json::binary({1, 2})), "null");
  std::string nested = "[";
  append_value(nested, json{{"k", {true, nullptr}}}, pretty, 1);
  EXPECT_EQ(nested, "[{\n    \"k\": [\n      true,\n      null\n    ]\n  }");
}

TEST(JsonWriterValues, KeepsTheValuesOrderUnlessAskedToSort) {
  ordered_json ordered;
  ordered["b"] = 1;
  ordered["B"] = 2.0;
  ordered["ä"] = "x/y";
  ordered["a"] = -4;
  EXPECT_EQ(to_text(ordered), R"({"b":1,"B":2.0,"ä":"x/y","a":-4})");
  EXPECT_EQ(to_text(ordered, Layout{.escape_slashes = true, .sort_keys = true}), R"({"B":2.0,"a":-4,"b":1,"ä":"x\/y"})");
  EXPECT_EQ(to_text(json{{"u", std::numeric_limits<std::uint64_t>::max()}, {"i", std::numeric_limits<std::int64_t>::min()}}),
            R"({"i":-9223372036854775808,"u":18446744073709551615})");
}

TEST(JsonWriterValues, PlainDoublesHaveNoPointWhenWholeAndNeverAnExponent) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {85, "85"},
      {85.5, "85.5"},
      {-0.0, "0"},
      {1.5, "1.5"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.0000001, "0.0000001"},
      {999999999999999, "999999999999999"},
      {1e15, "1000000000000000"},
      {1e21, "1000000000000000000000"},
      {-2.25, "-2.25"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_plain_double(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
  }
  const Layout body{.pretty = true, .escape_slashes = true, .sort_keys = true, .blank_before_colon = true,
                    .plain_doubles = true};
  EXPECT_EQ(to_text(json{{"b", 80.0}, {"a", "x/y"}}, body), "{\n  \"a\" : \"x\\/y\",\n  \"b\" : 80\n}");
}

}  // namespace
}  // namespace tavo_core::json_writer
