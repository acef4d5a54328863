#include "tavo_core/lenient.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lenient = tavo_core::lenient;
namespace tlog = tavo_core::log;
using lenient::DecodeError;
using lenient::Tree;
using tavo_core::Result;

namespace {

// A small record with the shapes the application's files have: plain values, a section
// object, a map whose default is empty and an optional value.
struct Inner {
  bool a = false;
  std::int32_t b = 1;
  friend bool operator==(const Inner&, const Inner&) = default;
};

struct Sample {
  bool flag = false;
  std::int32_t count = 15;
  Inner inner;
  std::map<std::string, std::int64_t> counts;
  std::optional<std::string> name;
  friend bool operator==(const Sample&, const Sample&) = default;

  static Result<Sample, DecodeError> decode_strict(const Tree& tree);
};

void to_json(nlohmann::ordered_json& out, const Inner& inner) { out = {{"a", inner.a}, {"b", inner.b}}; }

void to_json(nlohmann::ordered_json& out, const Sample& s) {
  out = nlohmann::ordered_json::object();
  out["flag"] = s.flag;
  out["count"] = s.count;
  out["inner"] = s.inner;
  out["counts"] = nlohmann::ordered_json::object();
  for (const auto& [k, v] : s.counts) out["counts"][k] = v;
  out["name"] = s.name ? nlohmann::ordered_json(*s.name) : nlohmann::ordered_json(nullptr);
}

bool is_int(const Tree& v) { return v.is_number_integer(); }

Result<Sample, DecodeError> Sample::decode_strict(const Tree& tree) {
  auto fail = [] { return tavo_core::err(DecodeError{"bad"}); };
  if (!tree.is_object()) return fail();
  Sample s;
  for (const auto& [key, v] : tree.items()) {
    if (key == "flag") {
      if (!v.is_boolean()) return fail();
      s.flag = v.get<bool>();
    } else if (key == "count") {
      if (!is_int(v)) return fail();
      s.count = v.get<std::int32_t>();
    } else if (key == "inner") {
      if (!v.is_object()) return fail();
      for (const auto& [ik, iv] : v.items()) {
        if (ik == "a") {
          if (!iv.is_boolean()) return fail();
          s.inner.a = iv.get<bool>();
        } else if (ik == "b") {
          if (!is_int(iv)) return fail();
          s.inner.b = iv.get<std::int32_t>();
        }
      }
    } else if (key == "counts") {
      if (!v.is_object()) return fail();
      for (const auto& [ck, cv] : v.items()) {
        if (!is_int(cv)) return fail();
        s.counts[ck] = cv.get<std::int64_t>();
      }
    } else if (key == "name") {
      if (!v.is_null() && !v.is_string()) return fail();
      if (v.is_string()) s.name = v.get<std::string>();
    }
  }
  return s;
}

static_assert(lenient::Record<Sample>);

std::vector<std::string> lenient_messages(const tlog::Capture& capture) {
  std::vector<std::string> out;
  for (const auto& r : capture.records()) {
    if (r.target == "tavo_core::lenient") {
      EXPECT_EQ(r.level, tlog::Level::warn);
      out.push_back(r.message);
    }
  }
  return out;
}

std::string rejected(const std::string& path) {
  return "lenient decode: ignoring invalid value for '" + path + "'";
}

}  // namespace

TEST(LenientDecode, UnparsableTextGivesDefaultsWithOneWarning) {
  for (std::string text : {std::string(""), std::string("\xEF\xBB\xBF{}"), std::string("{\"flag\": true,}"),
                           std::string("{} // note"), std::string("{\"flag\": tru}")}) {
    tlog::Capture capture;
    EXPECT_EQ(lenient::decode<Sample>(text), Sample{}) << text;
    auto messages = lenient_messages(capture);
    ASSERT_EQ(messages.size(), 1u) << text;
    EXPECT_TRUE(messages[0].starts_with("lenient decode: unreadable JSON (")) << messages[0];
    EXPECT_TRUE(messages[0].ends_with("); using defaults")) << messages[0];
    EXPECT_NE(messages[0].find("line 1, column"), std::string::npos) << messages[0];
  }
}

TEST(LenientDecode, TopLevelThatIsNoObjectGivesDefaultsSilently) {
  for (const char* text : {"5", "\"text\"", "true", "null", "[true, 3]"}) {
    tlog::Capture capture;
    EXPECT_EQ(lenient::decode<Sample>(text), Sample{}) << text;
    EXPECT_TRUE(lenient_messages(capture).empty()) << text;
  }
}

TEST(LenientDecode, EachRejectedValueKeepsItsDefaultWithItsWarning) {
  struct Case {
    const char* text;
    Sample expected;
    std::vector<std::string> warnings;
  };
  Sample inner_a;
  inner_a.inner.a = true;
  Sample count_and_name;
  count_and_name.count = 7;
  count_and_name.name = "n";
  Sample only_x;
  only_x.counts = {{"x", 2}};
  Sample later_key;
  later_key.count = 3;
  Sample whole_inner;
  whole_inner.inner = {true, 9};
  const std::vector<Case> cases = {
      {R"({"flag": null})", Sample{}, {rejected("flag")}},
      {R"({"inner": {"b": "ten", "a": true}})", inner_a, {rejected("inner.b")}},
      {R"({"inner": 5})", Sample{}, {rejected("inner")}},
      {R"({"inner": {"a": true, "b": 9, "c": 1}})", whole_inner, {}},
      {R"({"count": 7, "unknown": [1], "name": "n", "flag": 1})", count_and_name, {rejected("flag")}},
      {R"({"counts": {"y": "many", "x": 2}})", only_x, {rejected("counts.y")}},
      {R"({"counts": 3, "count": 7.0})", Sample{}, {rejected("count"), rejected("counts")}},
      {R"({"count": "x", "count": 3})", later_key, {}},
      {R"({"count": 3, "count": "x"})", Sample{}, {rejected("count")}},
      // Ascending keys at each level, inner keys before the next outer key.
      {R"({"z": 1, "name": 4, "inner": {"b": null, "a": 0}, "flag": "y"})",
       Sample{},
       {rejected("flag"), rejected("inner.a"), rejected("inner.b"), rejected("name")}},
  };
  for (const auto& c : cases) {
    tlog::Capture capture;
    EXPECT_EQ(lenient::decode<Sample>(c.text), c.expected) << c.text;
    EXPECT_EQ(lenient_messages(capture), c.warnings) << c.text;
  }
}

TEST(LenientDecode, UnknownKeysPassSilently) {
  tlog::Capture capture;
  Sample expected;
  expected.flag = true;
  EXPECT_EQ(lenient::decode<Sample>(R"({"other": {"deep": null}, "flag": true})"), expected);
  EXPECT_EQ(lenient::decode<Sample>(R"({"other": 1})"), Sample{});
  EXPECT_TRUE(lenient_messages(capture).empty());
}

TEST(ParseDocument, RefusesByteOrderMarkAndDeepNesting) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(lenient::parse_document(nested(127)).has_value());
  auto too_deep = lenient::parse_document(nested(128));
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_NE(too_deep.error().find("line 1, column 128"), std::string::npos) << too_deep.error();

  auto objects = lenient::parse_document("{\"a\":\n" + std::string(127, '[') + std::string(127, ']') + "}");
  ASSERT_FALSE(objects.has_value());
  EXPECT_NE(objects.error().find("line 2, column 127"), std::string::npos) << objects.error();

  // Brackets inside strings do not count.
  EXPECT_TRUE(lenient::parse_document("[\"" + std::string(300, '[') + "\"]").has_value());
  // A syntax error before the deep part is reported as such.
  auto early = lenient::parse_document("[1,," + nested(200) + "]");
  ASSERT_FALSE(early.has_value());
  EXPECT_EQ(early.error().find("nesting"), std::string::npos) << early.error();

  EXPECT_FALSE(lenient::parse_document("\xEF\xBB\xBF{}").has_value());
}

TEST(ParseDocument, ANulByteAnywhereMakesTheTextUnreadable) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    const char* position;
  } cases[] = {
      {"{\"appearance\": \"dark\"}\0{\"launchAtLogin\": true}"s, "line 1, column 23"},
      {"{}\0"s, "line 1, column 3"},
      {"\0{}"s, "line 1, column 1"},
      {"{\n  \"a\": \"x\0y\"\n}"s, "line 2, column 10"},
      {"[1,\n\0]"s, "line 2, column 1"},
  };
  for (const auto& c : cases) {
    auto parsed = lenient::parse_document(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.position;
    EXPECT_NE(parsed.error().find(c.position), std::string::npos) << parsed.error();
    EXPECT_NE(parsed.error().find("NUL"), std::string::npos) << parsed.error();
  }
}

TEST(ParseDocument, OnlyJsonWhiteSpaceAroundTheValue) {
  EXPECT_TRUE(lenient::parse_document(" \t\r\n{} \n").has_value());
  EXPECT_FALSE(lenient::parse_document("\f{}").has_value());
  EXPECT_FALSE(lenient::parse_document("{} x").has_value());
  EXPECT_FALSE(lenient::parse_document("{\"a\": \"\xFF\"}").has_value());
}

TEST(ParseDocument, KeepsNumberKindsAndLastOfRepeatedKeys) {
  auto tree = lenient::parse_document(R"({"i": -3, "u": 18446744073709551615, "f": 15.0, "e": 1e1, "k": 1, "k": 2})");
  ASSERT_TRUE(tree.has_value());
  EXPECT_TRUE((*tree)["i"].is_number_integer());
  EXPECT_TRUE((*tree)["u"].is_number_unsigned());
  EXPECT_TRUE((*tree)["f"].is_number_float());
  EXPECT_TRUE((*tree)["e"].is_number_float());
  EXPECT_EQ((*tree)["k"], 2);
}

TEST(SetAtPath, BuildsObjectsAlongThePath) {
  Tree tree = Tree::object();
  lenient::set_at_path(tree, {}, 5);
  EXPECT_EQ(tree, Tree::object());

  lenient::set_at_path(tree, {"a", "b", "c"}, 1);
  EXPECT_EQ(tree, Tree::parse(R"({"a": {"b": {"c": 1}}})"));

  Tree replaced = Tree::parse(R"({"a": 5})");
  lenient::set_at_path(replaced, {"a", "b"}, true);
  EXPECT_EQ(replaced, Tree::parse(R"({"a": 5})")) << "the last step into a non-object inserts nothing";
  lenient::set_at_path(replaced, {"a", "b", "c"}, true);
  EXPECT_EQ(replaced, Tree::parse(R"({"a": {"b": {"c": true}}})"));

  Tree root = 3;
  lenient::set_at_path(root, {"x", "y"}, 1);
  EXPECT_EQ(root, Tree::parse(R"({"x": {"y": 1}})"));
}

TEST(SortedTree, OrdersKeysByBytes) {
  nlohmann::ordered_json in = nlohmann::ordered_json::object();
  in["b"] = 1;
  in["B"] = {{"z", 1.5}, {"a", nullptr}};
  in["a"] = nlohmann::ordered_json::array({1, "x"});
  Tree out = lenient::sorted_tree(in);
  EXPECT_EQ(out.dump(), R"({"B":{"a":null,"z":1.5},"a":[1,"x"],"b":1})");
}
