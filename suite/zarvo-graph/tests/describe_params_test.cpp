#include "zarvo_graph/describe_params.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zarvo_graph {
namespace {

TEST(DescribeParams, OneLinePerMemberInKeyOrder) {
  struct Case {
    const char* json;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"b":2,"a":"x"})", "a: x\nb: 2"},
      {R"({"note":"two\nwords"})", "note: twowords"},
      {R"({"list":["x", "y"]})", "list: [\"x\",\"y\"]"},
      {R"({"o":{"z":1, "a":null}})", "o: {\"a\":null,\"z\":1}"},
      {R"({"c":"a\u0085b\u007fc\u0000d"})", "c: abcd"},
      {R"({"Ä":true})", "Ä: true"},
      {R"({})", ""},
      {R"([1,2])", ""},
      {"", ""},
      {"not json", ""},
      {R"({"a":1} x)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(describe_params(c.json), c.expected);
  }
}

TEST(DescribeParams, ValuesKeepTheirFirst120Characters) {
  const std::string long_text(300, 'x');
  EXPECT_EQ(describe_params("{\"t\":\"" + long_text + "\"}"), "t: " + std::string(120, 'x'));
  std::string umlauts;
  for (int i = 0; i < 130; ++i) umlauts += "ä";
  std::string kept;
  for (int i = 0; i < 120; ++i) kept += "ä";
  EXPECT_EQ(describe_params("{\"t\":\"" + umlauts + "\"}"), "t: " + kept);
}

}  // namespace
}  // namespace zarvo_graph
