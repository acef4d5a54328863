#include "tavo_app/surface/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavo_app::surface::text {
namespace {

TEST(FormatTemplate, FillsTextAndIntegerArguments) {
  struct Case {
    std::string tpl;
    std::vector<TemplateArg> args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"%d and %d", {std::int64_t{3}, std::int64_t{5}}, "3 and 5"},
      {"%d and %d", {std::int64_t{3}}, "3 and "},
      {"%2$@ before %1$@", {std::string("a"), std::string("b")}, "b before a"},
      {"%0$d and %1$d", {std::int64_t{7}, std::int64_t{8}}, "7 and 7"},
      {"%@ %1$@ %@", {std::string("a"), std::string("b")}, "a a b"},
      {"%i|%u|%ld|%lu|%lld|%llu", {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{4},
                                   std::int64_t{5}, std::int64_t{6}}, "1|2|3|4|5|6"},
      {"%lld", {std::int64_t{-9223372036854775807 - 1}}, "-9223372036854775808"},
      {"%@", {std::int64_t{-42}}, "-42"},
      {"100%%", {}, "100%"},
      {"ends with %", {}, "ends with %"},
      {"%s and %5d", {std::string("x")}, "%s and %5d"},
      {"%99999999999999999999$@|%@", {std::string("a"), std::string("b")}, "a|b"},
      {"▶ %@ (%@)", {std::string("Straße"), std::string("1:00")}, "▶ Straße (1:00)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_template(c.tpl, c.args), c.expected) << c.tpl;
  }
}

TEST(LocalizedFormat, LooksTheTemplateUpInTheLanguageThenFillsIt) {
  EXPECT_EQ(localized_format("en", "miniTimer.start", {std::string("Website")}), "Start timer for Website");
  EXPECT_EQ(localized_format("de", "miniTimer.start", {std::string("Website")}), "Timer für Website starten");
  EXPECT_EQ(localized_format("fr", "tray.moreRunning", {std::int64_t{3}}), "+3 more…");
  EXPECT_EQ(localized_format("de", "status.tooltip.multi", {std::int64_t{2}, std::string("3:10")}),
            "Tavo · 2 Timer · 3:10");
}

}  // namespace
}  // namespace tavo_app::surface::text
