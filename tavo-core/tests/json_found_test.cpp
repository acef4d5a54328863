#include "tavo_core/json_found.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace tavo_core::json_found {
namespace {

TEST(JsonFound, NamesEachKindOfValueAsRefusalsShowIt) {
  struct Case {
    Found found;
    std::string text;
  };
  const std::vector<Case> cases = {
      {nullptr, "null"},
      {true, "boolean `true`"},
      {false, "boolean `false`"},
      {std::int64_t{-5}, "integer `-5`"},
      {std::uint64_t{18446744073709551615ULL}, "integer `18446744073709551615`"},
      {15.0, "floating point `15.0`"},
      {1e21, "floating point `1e21`"},
      {std::string_view("p\"1\n"), "string \"p\\\"1\\n\""},
      {Sequence{}, "sequence"},
      {Map{}, "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.found), c.text) << c.text;
  EXPECT_EQ(float_text(0.1), "0.1");
  EXPECT_EQ(float_text(1e-7), "1e-7");
  EXPECT_EQ(float_text(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(float_text(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(float_text(std::nan("")), "NaN");
}

}  // namespace
}  // namespace tavo_core::json_found
