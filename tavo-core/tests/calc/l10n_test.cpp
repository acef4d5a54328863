#include "tavo_core/calc/l10n.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tavo_core::calc::l10n::format_placeholders;

TEST(FormatPlaceholders, FillsTemplates) {
  struct Case {
    std::string tpl;
    std::vector<std::string> args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"%@ of %@", {"a", "b"}, "a of b"},
      {"%@ of %@", {"a"}, "a of "},
      {"%2$@ before %1$@", {"a", "b"}, "b before a"},
      {"%1$@ and %@", {"a", "b"}, "a and a"},
      {"%@ then %1$@ then %@", {"a", "b"}, "a then a then b"},
      {"%0$@ x %@", {"a", "b"}, "a x b"},
      {"%99999999999999999999999$@ %@", {"a", "b"}, "a b"},
      {"%3$@|%@", {"a", "b"}, "|a"},
      {"%lld timers", {"3"}, "3 timers"},
      {"%llu %lu %ld %u %d", {"1", "2", "3", "4", "5"}, "1 2 3 4 5"},
      {"%1$lld/%2$d", {"7", "8"}, "7/8"},
      {"100%%", {}, "100%"},
      {"50%", {}, "50%"},
      {"%s and %@", {"x"}, "%s and x"},
      {"%5@", {"x"}, "%5@"},
      {"%l %f", {"x"}, "%l %f"},
      {"a%1$", {"x"}, "a%1$"},
      {"%1$s %@", {"x"}, "%1$s x"},
      {"%%@", {"x"}, "%@"},
      {"plain text", {"unused"}, "plain text"},
      {"", {"x"}, ""},
      {"%@ über %@", {"Straße", "Ärger"}, "Straße über Ärger"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_placeholders(c.tpl, c.args), c.expected) << c.tpl;
  }
}

TEST(FormatPlaceholders, MissingSequentialArgumentStillAdvancesCounter) {
  // The first placeholder has no argument of its own only when the list is empty;
  // with one argument the second sequential placeholder finds nothing.
  EXPECT_EQ(format_placeholders("[%@][%@][%2$@]", {"a"}), "[a][][]");
}

TEST(FormatPlaceholders, SurfaceRulesFillPercentIAndReadPositionZeroAsTheFirst) {
  using tavo_core::calc::l10n::PlaceholderRules;
  struct Case {
    std::string tpl;
    PlaceholderRules rules;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"%i/%@", {}, "%i/a"},
      {"%i/%@", {.fill_percent_i = true}, "a/b"},
      {"%0$@ x %@", {}, "a x b"},
      {"%0$@ x %@", {.zero_position_is_first = true}, "a x a"},
      {"%0$i %2$i", {true, true}, "a b"},
      {"%5i %s", {true, true}, "%5i %s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_placeholders(c.tpl, {"a", "b"}, c.rules), c.expected) << c.tpl;
  }
}

TEST(FormatPlaceholders, ReportRulesTakeLetterConversionsAndReadPositionZeroAsTheNext) {
  using tavo_core::calc::l10n::PlaceholderRules;
  struct Case {
    std::string tpl;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"%d%ld%lld%i%s%f", "ab"},
      {"%lll@|%l", "a|%l"},
      {"%u %llu %@", "%u %llu a"},
      {"%0$@%@", "aa"},
      {"%@%0$@", "ab"},
      {"%99999999999999999999999$@|%@", "|a"},
      {"%2$s %1$lf", "b a"},
      {"%5d", "%5d"},
      {"end %", "end %"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_placeholders(c.tpl, {"a", "b"}, PlaceholderRules{.report_conversions = true}), c.expected)
        << c.tpl;
  }
}

}  // namespace
