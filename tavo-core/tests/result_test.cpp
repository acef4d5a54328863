#include "tavo_core/result.hpp"

#include <gtest/gtest.h>

#include <string>

using tavo_core::err;
using tavo_core::Result;

namespace {
Result<int, std::string> half(int n) {
  if (n % 2 != 0) return err(std::string("odd"));
  return n / 2;
}
Result<void, std::string> check(bool good) {
  if (!good) return err(std::string("bad"));
  return tavo_core::ok;
}
}  // namespace

TEST(Result, HoldsValueOrError) {
  EXPECT_EQ(*half(4), 2);
  EXPECT_EQ(half(3).error(), "odd");
  EXPECT_EQ(half(3).value_or(-1), -1);
  EXPECT_TRUE(check(true));
  EXPECT_EQ(check(false).error(), "bad");
  // Same value and error type stays unambiguous.
  Result<std::string, std::string> s = err(std::string("e"));
  EXPECT_FALSE(s.has_value());
}

namespace {

tavo_core::Result<int, std::string> parse_positive(int value) {
  if (value <= 0) return tavo_core::err(std::string("not positive"));
  return value;
}

tavo_core::Result<int, std::string> doubled(int value) {
  TAVO_ASSIGN_OR_RETURN(const int checked, parse_positive(value));
  return checked * 2;
}

tavo_core::Result<void, std::string> both_positive(int a, int b) {
  TAVO_TRY(parse_positive(a));
  TAVO_TRY(parse_positive(b));
  return tavo_core::ok;
}

}  // namespace

TEST(ResultMacros, PassOnTheFirstErrorAndKeepTheValue) {
  EXPECT_EQ(*doubled(4), 8);
  EXPECT_EQ(doubled(-1).error(), "not positive");
  EXPECT_TRUE(both_positive(1, 2));
  EXPECT_EQ(both_positive(1, 0).error(), "not positive");
}
