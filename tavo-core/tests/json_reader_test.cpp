#include "tavo_core/json_reader.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tavo_core::json_reader {
namespace {

std::string nul_then(std::string_view before, std::string_view after) {
  return std::string(before) + std::string(1, '\0') + std::string(after);
}

TEST(JsonReader, RefusesWhatTheJsonLibraryAloneWouldAccept) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t offset;
  };
  const Case cases[] = {
      {"NUL after the document", nul_then(R"({"a":1})", "anything"), 7},
      {"NUL at the end", nul_then("[1]", ""), 3},
      {"NUL before the document", nul_then("", "{}"), 0},
      {"NUL in a string", nul_then(R"(["a)", R"(b"])"), 3},
      {"byte-order mark", "\xEF\xBB\xBF{}", 0},
      {"comment", "{} // note", 3},
      {"trailing comma", "[1,]", 3},
  };
  for (const auto& c : cases) {
    auto read = json_reader::read(c.text);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().kind, Failure::Kind::syntax) << c.name;
    EXPECT_EQ(read.error().offset, c.offset) << c.name;
  }
  EXPECT_EQ(*json_reader::read(" {\"b\":[1,2.5,\"x\",null,true]} \n"), Tree::parse(R"({"b":[1,2.5,"x",null,true]})"));
}

// A number beyond a double's range is a JSON number all the same: it reads as the infinity of
// its sign, one below the range as zero, and the rest of the text reads as usual.
TEST(JsonReader, ReadsNumbersBeyondADoublesRangeAsInfinity) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  auto read = json_reader::read(R"({"a":1e400,"b":[-1E+999, 2.5e-400, "1e400", 7],"c":{"1e400":123456789e999},"d":12})");
  ASSERT_TRUE(read) << read.error().parser_message;
  EXPECT_EQ((*read)["a"].get<double>(), inf);
  EXPECT_TRUE((*read)["a"].is_number_float());
  EXPECT_EQ((*read)["b"][0].get<double>(), -inf);
  EXPECT_EQ((*read)["b"][1].get<double>(), 0.0);
  EXPECT_EQ((*read)["b"][2], "1e400");
  EXPECT_EQ((*read)["b"][3], 7);
  EXPECT_EQ((*read)["c"]["1e400"].get<double>(), inf);
  EXPECT_EQ((*read)["d"], 12);
  EXPECT_EQ(json_reader::read("1e400")->get<double>(), inf);
  EXPECT_EQ(json_reader::read(" [0, -0, 1e309] ")->at(2).get<double>(), inf);

  // A fault after such a number is still found where it stands.
  auto refused = json_reader::read(R"([1e400, 2,])");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().offset, 10u);
}

TEST(JsonReader, RepeatedKeysKeepTheLastValueOrAreRefused) {
  EXPECT_EQ(*json_reader::read(R"({"a":1,"a":2})"), Tree::parse(R"({"a":2})"));
  auto refused = json_reader::read(R"({"a":1,"a":2})", Options{127, DeepValues::refuse, true});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Failure::Kind::duplicate_key);
  EXPECT_EQ(refused.error().key, "a");
}

TEST(JsonReader, DeepValuesAreRefusedOrMarkedAtTheLimit) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  auto refused = json_reader::read(deep);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Failure::Kind::too_deep);
  EXPECT_EQ(refused.error().offset, 127u);  // the 128th bracket
  EXPECT_TRUE(json_reader::read(std::string(127, '[') + std::string(127, ']')));

  const Options mark{127, DeepValues::mark, true};
  auto marked = json_reader::read(R"({"keep":1,"deep":)" + deep + R"(,"after":{"a":1,"a":1}})", Options{2, DeepValues::mark, true});
  EXPECT_FALSE(marked);  // what follows the deep value is still read and checked
  auto kept = json_reader::read(R"({"keep":1,"deep":)" + deep + R"(,"after":2})", mark);
  ASSERT_TRUE(kept);
  EXPECT_EQ((*kept)["keep"], 1);
  EXPECT_EQ((*kept)["after"], 2);
  const Tree* at = &(*kept)["deep"];
  for (int level = 2; level <= 127; ++level) at = &(*at)[0];
  EXPECT_TRUE(is_too_deep(*at));
  EXPECT_FALSE(is_too_deep((*kept)["keep"]));
  // Inside a marked value nothing is checked but well-formed JSON: repeated keys pass.
  EXPECT_TRUE(json_reader::read(R"({"x":[[{"a":1,"a":1}]]})", Options{2, DeepValues::mark, true}));
  EXPECT_FALSE(json_reader::read(std::string(200, '[') + std::string(199, ']'), mark));
}

}  // namespace
}  // namespace tavo_core::json_reader
