#include "tavo_core/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "tavo_testing/locale.hpp"

namespace tavo_core {
namespace {

std::string text_of(double number) {
  std::string out;
  append_shortest_double(out, number);
  return out;
}

TEST(ShortestDouble, WritesTheShortestDigitsThatReadBack) {
  struct Case {
    double number;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "1.0"},
      {-0.0, "-0.0"},
      {0.25, "0.25"},
      {2.5e-8, "2.5e-08"},
      {1e300, "1e+300"},
      {1e20, "1e+20"},
      {1.2345678901234568e20, "123456789012345680000.0"},
      {-1.2345678901234568e20, "-123456789012345680000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(c.number), c.text) << c.text;
  for (double d : {0.1 + 0.2, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, 3.0e17 + 64, 123456789.125, 1e21})
    EXPECT_EQ(std::strtod(text_of(d).c_str(), nullptr), d) << text_of(d);
}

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
