#include "tavo_core/number_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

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

}  // namespace
}  // namespace tavo_core
