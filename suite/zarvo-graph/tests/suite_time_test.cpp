#include "zarvo_graph/suite_time.hpp"

#include <gtest/gtest.h>

#include "zarvo_graph/fts_match.hpp"

namespace zarvo_graph {
namespace {

using tavo_core::Instant;

TEST(SuiteTime, ReadsRfc3339OrEpochSeconds) {
  struct Case {
    std::optional<std::string> text;
    std::optional<Instant> expected;
  };
  const Case cases[] = {
      {"2026-03-01T10:00:00+01:00", Instant::from_civil(2026, 3, 1, 9, 0, 0)},
      {" 2026-03-01 10:00:00.25Z ", Instant::from_civil(2026, 3, 1, 10, 0, 0, 250'000'000)},
      {"60.5", Instant::from_unix(60, 500'000'000)},
      {"-0.5", Instant::from_unix(-1, 500'000'000)},
      {"1e3", Instant::from_unix(1000)},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"NaN", std::nullopt},
      {"inf", std::nullopt},
      {"2026-03-01T10:00:00", std::nullopt},
      {"1e300", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_suite_time(c.text), c.expected) << c.text.value_or("<none>");
}

TEST(FtsMatch, QuotesThePrefixesOfTheFirstEightWords) {
  struct Case {
    std::string text;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"Rech. 2026!", "\"Rech\"* \"2026\"*"},
      {"a+b \"x\"", "\"a\"* \"b\"* \"x\"*"},
      {"Müller straße ½", "\"Müller\"* \"straße\"* \"½\"*"},
      {"w1 w2 w3 w4 w5 w6 w7 w8 w9 w10", "\"w1\"* \"w2\"* \"w3\"* \"w4\"* \"w5\"* \"w6\"* \"w7\"* \"w8\"*"},
      {"   ", std::nullopt},
      {"?!.,;'\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fts_match_expression(c.text), c.expected) << c.text;
  // A word keeps its first 64 characters; the rest of the text still counts to 256.
  EXPECT_EQ(fts_match_expression(std::string(300, 'a')), "\"" + std::string(64, 'a') + "\"*");
  EXPECT_EQ(fts_match_expression(std::string(80, 'b') + " c"), "\"" + std::string(64, 'b') + "\"* \"c\"*");
  std::string umlauts;
  for (int i = 0; i < 70; ++i) umlauts += "ü";
  std::string kept;
  for (int i = 0; i < 64; ++i) kept += "ü";
  EXPECT_EQ(fts_match_expression(umlauts), "\"" + kept + "\"*");
  EXPECT_EQ(fts_match_expression(std::string(256, ' ') + "late"), std::nullopt);
  // The words alone, as the search checks texts for them.
  EXPECT_EQ(fts_match_words("Rech. 2026! \"x\""), (std::vector<std::string>{"Rech", "2026", "x"}));
  EXPECT_EQ(fts_match_words("?!"), std::vector<std::string>{});
  EXPECT_EQ(fts_match_words("w1 w2 w3 w4 w5 w6 w7 w8 w9").size(), 8u);
}

}  // namespace
}  // namespace zarvo_graph
