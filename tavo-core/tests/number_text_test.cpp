#include "tavo_core/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "tavo_testing/locale.hpp"

namespace tavo_core {
namespace {

TEST(DecimalText, ReadsTheStandardFormUnderAnyProcessLocale) {
  const tavo_testing::GermanNumbers german;
  ASSERT_TRUE(german.active());
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"1700000000.5", 1700000000.5},
      {"-1.5", -1.5},
      {"+.5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"2.5E-8", 2.5e-8},
      {"-0", -0.0},
      {"inf", inf},
      {"-Infinity", -inf},
      {"1e400", inf},
      {"-123456789e999", -inf},
      {"0.001e312", inf},
      {"1e-400", 0.0},
      {"100000e-330", 0.0},
      {"1e99999999999999999999", inf},
      {"1e-99999999999999999999", 0.0},
      {"1,5", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x10", std::nullopt},
      {"1e", std::nullopt},
      {".", std::nullopt},
      {"nan(1)", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = parse_decimal(c.text);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(*got, *c.expected) << c.text;
    EXPECT_EQ(std::signbit(*got), std::signbit(*c.expected)) << c.text;
  }
  const auto nan = parse_decimal("NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

}  // namespace
}  // namespace tavo_core
