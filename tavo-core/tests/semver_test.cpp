#include "tavo_core/semver.hpp"

#include <gtest/gtest.h>

namespace tavo_core {
namespace {

TEST(SemVer, ReadsTheStrictForm) {
  struct Case {
    const char* text;
    bool reads;
  };
  const Case cases[] = {
      {"0.19.2", true},          {"2.1.0-beta.2+build.7", true}, {"1.0.0+007", true},  {"1.0.0-0.3.7", true},
      {"1.0.0-x-y-z.--", true},  {"0.19", false},                {"01.2.3", false},    {"1.02.3", false},
      {" 2.0.1", false},         {"2.0.1 ", false},              {"v2.0.1", false},    {"1.0.0-", false},
      {"1.0.0-01", false},       {"1.0.0-a..b", false},          {"1.0.0+", false},    {"1.0.0+a_b", false},
      {"1.2.3.4", false},        {"", false},                    {"-1.0.0", false},    {"1.0.0-é", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SemVer::parse(c.text).has_value(), c.reads) << c.text;
  const auto v = SemVer::parse("2.1.0-beta.2+build.7");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, (SemVer{2, 1, 0, "beta.2", "build.7"}));
  EXPECT_EQ(v->text(), "2.1.0-beta.2+build.7");
}

}  // namespace
}  // namespace tavo_core

namespace tavo_core {
namespace {

TEST(SemVer, OrdersByPrecedenceThenBuildMetadata) {
  struct Case {
    const char* lower;
    const char* higher;
  };
  const Case cases[] = {
      {"1.2.0-beta.1", "1.2.0"},       {"1.2.0-beta.2", "1.2.0-beta.10"}, {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"}, {"1.0.0-beta.11", "1.0.0-rc.1"}, {"1.9.9", "1.10.0"},
      {"0.19.1", "0.19.2"},            {"1.4.0", "1.4.0+build.2"},        {"1.4.0+1", "1.4.0+a"},
      {"1.4.0+2", "1.4.0+10"},         {"1.4.0+b", "1.4.0+b.1"},          {"18446744073709551614.0.0", "18446744073709551615.0.0"},
  };
  for (const auto& c : cases) {
    const auto a = SemVer::parse(c.lower);
    const auto b = SemVer::parse(c.higher);
    ASSERT_TRUE(a && b) << c.lower << " " << c.higher;
    EXPECT_TRUE(compare(*a, *b) < 0) << c.lower << " < " << c.higher;
    EXPECT_TRUE(compare(*b, *a) > 0) << c.higher << " > " << c.lower;
  }
  EXPECT_TRUE(compare(*SemVer::parse("1.2.0"), *SemVer::parse("1.2.0")) == 0);
}

}  // namespace
}  // namespace tavo_core
