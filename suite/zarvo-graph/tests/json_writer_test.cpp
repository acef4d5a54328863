#include "zarvo_graph/json_writer.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace zarvo_graph {
namespace {

using nlohmann::json;

TEST(JsonWriter, WritesBothLayoutsWithSortedKeysAndNoFinalLineBreak) {
  const json object = {{"b", 1}, {"a", json::array()}};
  EXPECT_EQ(json_to_string(object, kCompactEscaped), R"({"a":[],"b":1})");
  EXPECT_EQ(json_to_string(object, kPretty), "{\n  \"a\": [],\n  \"b\": 1\n}");
  EXPECT_EQ(json_to_string(json{{"x", {1}}}, kPretty), "{\n  \"x\": [\n    1\n  ]\n}");
  EXPECT_EQ(json_to_string(json{{"x", {{"y", true}, {"z", nullptr}}}}, kPretty),
            "{\n  \"x\": {\n    \"y\": true,\n    \"z\": null\n  }\n}");
  EXPECT_EQ(json_to_string(json::array({1, "a", false}), JsonWriteOptions{}), R"([1,"a",false])");
  for (const auto& options : {kCompactEscaped, kPretty}) {
    EXPECT_EQ(json_to_string(json::array(), options), "[]");
    EXPECT_EQ(json_to_string(json::object(), options), "{}");
  }
}

TEST(JsonWriter, OrdersKeysByBytesWhateverTheInsertionOrder) {
  nlohmann::ordered_json ordered;
  ordered["b"] = 1;
  ordered["B"] = 2;
  ordered["ä"] = 3;
  ordered["a"] = 4;
  EXPECT_EQ(json_to_string(json::parse(ordered.dump()), JsonWriteOptions{}), R"({"B":2,"a":4,"b":1,"ä":3})");
}

TEST(JsonWriter, EscapesStrings) {
  struct Case {
    std::string text;
    JsonWriteOptions options;
    std::string written;
  };
  const Case cases[] = {
      {"a/b", kCompactEscaped, R"("a\/b")"},
      {"a/b", kPretty, R"("a/b")"},
      {std::string("l\nf\x01", 4), kPretty, R"("l\nf\u0001")"},
      {"\"\\\b\f\r\t\x1f", kPretty, R"("\"\\\b\f\r\t\u001f")"},
      {"ü—\x7f", kCompactEscaped, "\"ü—\x7f\""},
      {"C:\\Program Files\\Tavo\\tavo.exe", kPretty, R"("C:\\Program Files\\Tavo\\tavo.exe")"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_to_string(json(c.text), c.options), c.written) << c.text;
  EXPECT_EQ(json_to_string(json{{"a/b", "c"}}, kCompactEscaped), R"({"a\/b":"c"})");
}

TEST(JsonWriter, WritesNumbersInTheirShortestForms) {
  struct Case {
    json value;
    std::string written;
  };
  const Case cases[] = {
      {json(1.0), "1.0"},
      {json(1), "1"},
      {json(0.25), "0.25"},
      {json(-3.5), "-3.5"},
      {json(0.1), "0.1"},
      {json(-0.0), "-0.0"},
      {json(1e300), "1e+300"},
      {json(1.2345678901234568e20), "123456789012345680000.0"},
      {json(-1.2345678901234568e20), "-123456789012345680000.0"},
      {json(9007199254740993.0), "9007199254740992.0"},
      {json(1e20), "1e+20"},
      {json(123.0), "123.0"},
      {json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {json(std::numeric_limits<double>::quiet_NaN()), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_to_string(c.value, JsonWriteOptions{}), c.written);
  for (double d : {0.1 + 0.2, 1.0 / 3.0, 5e-324, 123456789.125, 1e21, 1.2345678901234568e20, 3.0e17 + 64, 0.0}) {
    const std::string text = json_to_string(json(d), JsonWriteOptions{});
    EXPECT_EQ(json::parse(text).get<double>(), d) << text;
  }
}

}  // namespace
}  // namespace zarvo_graph
