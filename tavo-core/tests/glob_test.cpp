#include "tavo_core/glob.hpp"

#include <gtest/gtest.h>

namespace tavo_core::glob {
namespace {

TEST(Glob, MatchesTheWholeText) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},         {"main", "main2", false},
      {"main", "xmain", false},       {"m?in", "main", true},
      {"*", "", true},                {"https://*", "https://a.example/x?y", true},
      {"https://*", "http://a", false}, {"mailto:*", "mailto:", true},
      {"a*b*c", "aXbYbZc", true},     {"a*b*c", "aXbYbZ", false},
      {"[mp]anel", "panel", true},    {"[!mp]anel", "panel", false},
      {"[a-c]x", "bx", true},         {"[a-c]x", "dx", false},
      {"[*]", "*", true},             {"[]]", "]", true},
      {"**", "anything/at/all", true},
  };
  for (const auto& c : cases) {
    auto p = Pattern::compile(c.pattern);
    ASSERT_TRUE(p) << c.pattern;
    EXPECT_EQ(p->matches(c.text), c.matches) << c.pattern << " vs " << c.text;
  }
}

TEST(Glob, RefusesBrokenSets) {
  for (const char* bad : {"[abc", "x[", "[!", "[z-a]"}) EXPECT_FALSE(Pattern::compile(bad)) << bad;
}

}  // namespace
}  // namespace tavo_core::glob
