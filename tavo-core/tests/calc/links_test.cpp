#include "tavo_core/calc/links.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tavo_core::calc::links;
using Start = AgentTimerLink::Start;
using Stop = AgentTimerLink::Stop;

TEST(PercentDecode, DecodesEscapesAndRefusesMalformedOnes) {
  struct Case {
    std::string in;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"Fix%20login", "Fix login"},
      {"%2fa%2F", "/a/"},
      {"a+b", "a+b"},
      {"%C3%A4", "ä"},
      {"", ""},
      {"%zz", std::nullopt},
      {"ab%4", std::nullopt},
      {"ab%", std::nullopt},
      {"%g0", std::nullopt},
      {"%FF", std::nullopt},   // not UTF-8
      {"%C3", std::nullopt},   // a cut-off sequence
      {"\xff", std::nullopt},  // raw bytes are checked too
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.expected) << c.in;
}

TEST(ParseUrlParts, SplitsSchemeHostPathAndQuery) {
  auto parts = parse_url_parts("  tavo://ho%73t/a%2Fb/c?k=v=w&flag&&e=&k2=%41#frag?x=1  ");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "tavo");
  EXPECT_EQ(parts->host, "host");
  EXPECT_EQ(parts->path, "/a/b/c");
  const std::vector<QueryPair> query = {
      {"k", "v=w"}, {"flag", std::nullopt}, {"", std::nullopt}, {"e", ""}, {"k2", "A"}};
  EXPECT_EQ(parts->query, query);

  EXPECT_EQ(parse_url_parts("x+y.z-1://"), (UrlParts{"x+y.z-1", "", "", {}}));
  EXPECT_EQ(parse_url_parts("tavo://open?"), (UrlParts{"tavo", "open", "", {}}));
  EXPECT_EQ(parse_url_parts("TAVO://h/p#f"), (UrlParts{"TAVO", "h", "/p", {}}));
  EXPECT_EQ(parse_url_parts("tavo://?a=1"), (UrlParts{"tavo", "", "", {{"a", "1"}}}));
}

TEST(ParseUrlParts, RefusesMalformedLinks) {
  const std::vector<std::string> refused = {
      "tavo:/timer",          "://timer",      "ta vo://timer",     "tavo://timer/start?note=a b",
      "tavo://timer\u00a0x",  "ta_vo://timer", "täv://x",           "tavo://ti%zzmer",
      "tavo://timer/%4",      "tavo://t?k%=v", "tavo://t?k=%FF%FE", "tavo://t?k=v%",
  };
  for (const auto& text : refused) EXPECT_FALSE(parse_url_parts(text)) << text;
}

TEST(QueryMapAndParam, LaterPairsWinAndLimitsApply) {
  auto parts = parse_url_parts("tavo://x?a=1&flag&a=2&b=%20%20&c=%20hi%20");
  ASSERT_TRUE(parts);
  QueryMap map = query_map(*parts);
  EXPECT_EQ(map, (QueryMap{{"a", "2"}, {"b", "  "}, {"c", " hi "}}));

  EXPECT_EQ(query_param(map, "a", 1), "2");
  EXPECT_EQ(query_param(map, "A", 10), std::nullopt);
  EXPECT_EQ(query_param(map, "b", 10), std::nullopt);
  EXPECT_EQ(query_param(map, "c", 2), "hi");
  EXPECT_EQ(query_param(map, "c", 1), std::nullopt);
  EXPECT_EQ(query_param({{"u", "äöü"}}, "u", 3), "äöü");  // characters, not bytes
  EXPECT_EQ(query_param(map, "flag", 10), std::nullopt);
}

TEST(ParseAgentTimerLink, ReadsStartAndStop) {
  struct Case {
    std::string text;
    std::optional<AgentTimerLink> expected;
  };
  const std::string s160(160, 's');
  const std::string p200(200, 'p');
  const std::string note600(600, 'n');
  const std::vector<Case> cases = {
      {"tavo://timer/start?session=abc&project=%2FUsers%2Fme%2Fapp&note=Fix%20login",
       AgentTimerLink{Start{"abc", "/Users/me/app", "Fix login"}}},
      {"TAVO://timer/stop?session=abc", AgentTimerLink{Stop{"abc"}}},
      {"tavo://Timer/stop?session=abc", std::nullopt},
      {"tavo://timer//stop/?session=abc", AgentTimerLink{Stop{"abc"}}},
      {"tavo://timer/Start?session=abc&project=p", std::nullopt},
      {"tavo://timer/pause?session=abc", std::nullopt},
      {"tavo://timer?session=abc", std::nullopt},
      {"other://timer/stop?session=abc", std::nullopt},
      {"tavo://timer/stop?session=" + s160, AgentTimerLink{Stop{s160}}},
      {"tavo://timer/stop?session=" + s160 + "s", std::nullopt},
      {"tavo://timer/stop?session=%20", std::nullopt},
      {"tavo://timer/stop", std::nullopt},
      {"tavo://timer/start?session=a&project=" + p200, AgentTimerLink{Start{"a", p200, std::nullopt}}},
      {"tavo://timer/start?session=a&project=" + p200 + "p", std::nullopt},
      {"tavo://timer/start?session=a", std::nullopt},
      {"tavo://timer/start?session=a&project=p&note=" + note600,
       AgentTimerLink{Start{"a", "p", std::string(500, 'n')}}},
      {"tavo://timer/start?session=a&project=p&note=", AgentTimerLink{Start{"a", "p", std::nullopt}}},
      {"tavo://timer/start?session=a&project=p&note=%20x%20", AgentTimerLink{Start{"a", "p", " x "}}},
      {"tavo://timer/start?session=a+b&project=c+d", AgentTimerLink{Start{"a+b", "c+d", std::nullopt}}},
      {"tavo://timer/start?session=a&session=b&project=p", AgentTimerLink{Start{"b", "p", std::nullopt}}},
      {"tavo://timer/stop?session=a#x", AgentTimerLink{Stop{"a"}}},
      {"tavo://timer/stop?session=a b", std::nullopt},
      {"tavo://timer/stop?session=a%zz", std::nullopt},
      {"tavo://timer/stop?session=a%4", std::nullopt},
      {"tavo://timer/stop?session=%C3%28", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_agent_timer_link(c.text), c.expected) << c.text;
}

TEST(ParseAgentTimerLink, CutsTheNoteByCharacters) {
  std::string note;
  for (int i = 0; i < 501; ++i) note += "%C3%A4";  // "ä", two bytes each
  auto link = parse_agent_timer_link("tavo://timer/start?session=a&project=p&note=" + note);
  ASSERT_TRUE(link);
  const auto& start = std::get<Start>(link->action);
  ASSERT_TRUE(start.note);
  EXPECT_EQ(start.note->size(), 1000u);
}

}  // namespace
